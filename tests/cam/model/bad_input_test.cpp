/*
 * Puts small faulty DXF texts through the flattening and checks the words of the failure that
 * comes out, which name the entity or value at fault and often its line. The drawings are built
 * from the pair helpers of cam_test_drawings.h, so a line number in an expected message can be
 * counted from the pairs before it. FailureOf turns the thrown failure into text, and the table of
 * cases looks for a part of that text. The second test goes the other way: a layer table that
 * contradicts itself must still be read, not refused.
 */
#include <gtest/gtest.h>

#include "cam_test_drawings.h"
#include "platform/failure.h"

namespace orvalia::cam {
namespace {

using namespace testing;

// Flatten rethrows the message of whatever standard exception ended the run as a Failure, so this
// one catch is enough. It also compares the direct run with both ways of the pipe, so each faulty
// drawing is tried three times.
std::string FailureOf(const std::string& dxf, FlattenLimits limits = {}) {
    try {
        Flatten(dxf, nullptr, limits);
    } catch (const Failure& failure) {
        return failure.what();
    }
    // Reached when Flatten returns normally. This text contains none of the expected messages, so
    // a fault that goes unnoticed fails its case.
    return "no failure";
}

// Meant to stand before the ENTITIES section, so that the blocks are defined by the time an INSERT
// refers to them.
std::string Blocks(const std::string& definitions) {
    return Section("BLOCKS", definitions);
}

// Codes 70 and 71 carry the column and row counts, 44 and 45 the spacing. The counts are text so
// that a case can write any number: 9000000000000000000 still fits a signed 64-bit integer, but
// the product of two such counts, 8.1e37, does not.
std::string Minsert(std::string_view columns, std::string_view rows) {
    return P("0", "MINSERT") + P("8", "0") + P("2", "DOT") + P("10", "0") + P("20", "0") +
           P("70", columns) + P("71", rows) + P("44", "1") + P("45", "1");
}

TEST(CamBadInput, EachIsAClearFailureNamingTheLine) {
    struct Case {
        const char* name;
        std::string dxf;
        std::string failure;
        // The first number is the limit of segments and copies, the second the nesting depth. With
        // {1000, 2} the third INSERT inside one another must fail. With {150, 32} a 10 × 10
        // MINSERT of a one-line block must fail, as its 100 copies and 100 segments make 200,
        // though either count alone would fit.
        FlattenLimits limits = {};
    };
    const std::string dot = BlockText("DOT", "0", "0", LineText("0", "0", "1", "0"));
    // Line numbers: the ENTITIES section starts at line 1 (its SECTION pair), its first
    // entity's "0" at line 5.
    const Case cases[] = {
        {"a block that inserts itself",
         Dxf(InsertText("SELF", "0", "0"),
             Blocks(BlockText("SELF", "0", "0", InsertText("SELF", "1", "0")))),
         "the block \"SELF\" inserts itself (the INSERT at line"},
        {"blocks that insert each other",
         Dxf(InsertText("A", "0", "0"),
             Blocks(BlockText("A", "0", "0", InsertText("B", "0", "0")) +
                    BlockText("B", "0", "0", InsertText("A", "0", "0")))),
         "the block \"A\" inserts itself"},
        {"an INSERT of a missing block", Dxf(InsertText("NOWHERE", "0", "0")),
         "the INSERT at line 5 refers to the block \"NOWHERE\", which the drawing does not define"},
        {"nesting deeper than the limit",
         Dxf(InsertText("L0", "0", "0"),
             Blocks(BlockText("L0", "0", "0", InsertText("L1", "0", "0")) +
                    BlockText("L1", "0", "0", InsertText("L2", "0", "0")) +
                    BlockText("L2", "0", "0", ""))),
         "blocks nest deeper than 2 at the INSERT at line", FlattenLimits{1000, 2}},
        {"a MINSERT of 10^9 copies", Dxf(Minsert("1000", "1000000"), Blocks(dot)),
         "the MINSERT at line 43 makes 1000 × 1000000 copies, beyond the limit of 10000000 "
         "segments and copies (--max-segments raises it)"},
        {"a MINSERT whose product overflows",
         Dxf(Minsert("9000000000000000000", "9000000000000000000"), Blocks(dot)),
         "the MINSERT at line 43 makes 9000000000000000000 × 9000000000000000000 copies"},
        {"more segments than --max-segments", Dxf(Minsert("10", "10"), Blocks(dot)),
         "the drawing expands to more than 150 segments and block copies, at the MINSERT at "
         "line 43 (--max-segments raises the limit)",
         FlattenLimits{150, 32}},
        {"NaN", Dxf(LineText("nan", "0", "1", "0")),
         "the value \"nan\" at line 10 is not a number"},
        {"1e400", Dxf(LineText("0", "1e400", "1", "0")),
         "the value \"1e400\" at line 12 is beyond the range of numbers"},
        {"NaN in a kind not cut", Dxf(P("0", "HATCH") + P("8", "0") + P("10", "-nan")),
         "the value \"-nan\" at line 10 is not a number"},
        {"inf in an extrusion", Dxf(LineText("0", "0", "1", "0") + P("210", "inf")),
         "the value \"inf\" at line"},
        {"a number with text after it", Dxf(LineText("0", "0", "1 mm", "0")),
         "the value \"1 mm\" at line 16 is not a number"},
        {"a layer flag that is no number",
         Dxf("", LayerTable(P("0", "LAYER") + P("2", "A") + P("70", "x"))),
         "the value \"x\" at line"},
        {"a POLYLINE without SEQEND",
         Dxf(P("0", "POLYLINE") + P("8", "0") + P("70", "0") + P("0", "VERTEX") + P("10", "0") +
             P("20", "0") + LineText("0", "0", "1", "1")),
         "the POLYLINE at line 5 has no SEQEND (line 17 starts LINE)"},
        {"a POLYLINE cut off by the end of the file",
         P("0", "SECTION") + P("2", "ENTITIES") + P("0", "POLYLINE") + P("70", "0"),
         "the POLYLINE at line 5 has no SEQEND before the end of the file"},
        {"an LWPOLYLINE whose vertex count lies",
         Dxf(P("0", "LWPOLYLINE") + P("8", "0") + P("90", "5") + P("10", "0") + P("20", "0") +
             P("10", "1") + P("20", "0")),
         "the LWPOLYLINE at line 5 says it has 5 vertices but has 2"},
        {"an LWPOLYLINE with a Y before its first X",
         Dxf(P("0", "LWPOLYLINE") + P("8", "0") + P("20", "0")),
         "group code 20 at line 9 comes before the LWPOLYLINE's first vertex"},
        {"a BLOCK without ENDBLK",
         Blocks(P("0", "BLOCK") + P("2", "X") + LineText("0", "0", "1", "1")),
         "BLOCK \"X\" at line 5 has no ENDBLK"},
        {"a code line that is no number", Dxf(P("8x", "0")),
         "group code \"8x\" at line 5 is not a number"},
        {"a code without its value", P("0", "SECTION") + "2\n",
         "group code 2 at line 3 has no value: the file ends there"},
        {"an $INSUNITS that is no unit",
         Dxf("", Section("HEADER", HeaderVar("$INSUNITS", "70", "99"))),
         "$INSUNITS 99 at line 8 is no unit"},
        // Curves far larger than any machine's table: the slanted arc (an ellipse) took the fit
        // many minutes, the spline ten million segments (5 s) before their limit stopped it.
        {"a slanted arc millions of kilometres across",
         Dxf(P("0", "POLYLINE") + P("8", "0") + P("70", "0") + P("210", "0.02") + P("220", "0.32") +
             P("230", "0.95") + P("0", "VERTEX") + P("10", "0") + P("20", "0") + P("42", "1") +
             P("0", "VERTEX") + P("10", "-6821588081369") + P("20", "0") + P("0", "SEQEND")),
         "POLYLINE at line 5: the curve is"},
        {"a spline millions of kilometres across",
         Dxf(P("0", "SPLINE") + P("8", "0") + P("70", "8") + P("71", "3") + P("72", "8") +
             P("73", "4") + P("40", "0") + P("40", "0") + P("40", "0") + P("40", "0") +
             P("40", "1") + P("40", "1") + P("40", "1") + P("40", "1") + P("10", "0") +
             P("20", "0") + P("10", "1e12") + P("20", "5e11") + P("10", "2e12") + P("20", "0") +
             P("10", "3e12") + P("20", "1e12")),
         "SPLINE at line 5: the curve is 3e+12 mm across, too large to fit within 0.002 mm"},
        {"a binary DXF", "AutoCAD Binary DXF\r\n\x1a", "this is a binary DXF file"},
        {"a DWG", std::string("AC1032\0\0\0\0", 10), "this is a DWG drawing, not DXF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = FailureOf(c.dxf, c.limits);
        // A part of the message is enough, so a case can leave out a line number or an ending; the
        // whole message is printed when the part is not found.
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    }
}

// Layer names match whatever their case: the later "a" with flags 0 replaces the frozen "A" with
// flags 1, so the first line is drawn. The nameless entry has flags 1 as well and must not hide
// anything drawn here. A layer that the table does not list counts as visible, which is why the
// line on UNLISTED comes out.
TEST(CamBadInput, ALyingLayerTableIsReadForWhatItHolds) {
    // The table says one entry and holds three; one name twice (the last counts), one entry
    // without a name, and entities on layers it does not list.
    const std::string table =
        Section("TABLES", P("0", "TABLE") + P("2", "LAYER") + P("70", "1") + LayerEntry("A", 1, 7) +
                              LayerEntry("a", 0, 7) + P("0", "LAYER") + P("70", "1") +
                              LayerEntry("B", 0, -1) + P("0", "ENDTAB"));
    FlattenReport report;
    EXPECT_EQ(Flatten(Dxf(LineText("0", "0", "1", "0", "A") + LineText("0", "0", "2", "0", "B") +
                              LineText("0", "0", "3", "0", "UNLISTED"),
                          table),
                      &report),
              "A: L 0,0 1,0\nUNLISTED: L 0,0 3,0\n");
    // B has flags 0 and is hidden by its negative colour alone, the DXF mark of a layer that is
    // off. A must be missing here, since its last entry makes it visible.
    EXPECT_EQ(report.hiddenLayers, std::vector<std::string>{"B"});
}

}  // namespace
}  // namespace orvalia::cam
