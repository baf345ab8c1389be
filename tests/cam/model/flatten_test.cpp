/*
 * Checks flattening from end to end: small DXF drawings are built as text from pairs of group code
 * and value, handed to Flatten, and the cutting paths that come back as text are compared. The
 * first test runs a table of geometry, block, layer and unit cases through one loop. The second
 * checks what is left out and how the report counts it, the third an arc that an uneven scale
 * turns into an ellipse. The tests share only the text builders, so they can run in any order.
 */
#include "cam/model/flatten.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cam_test_drawings.h"

namespace orvalia::cam {
namespace {

using namespace testing;

// One ARC entity at height 0, its angles in degrees. The pairs in `more` go last and still belong
// to this arc, since an entity runs until the next pair with code 0; kDown is added this way.
std::string ArcText(std::string_view x, std::string_view y, std::string_view r, std::string_view a0,
                    std::string_view a1, const std::string& more = "") {
    return P("0", "ARC") + P("8", "0") + P("10", x) + P("20", y) + P("30", "0") + P("40", r) +
           P("50", a0) + P("51", a1) + more;
}
// With the normal pointing down, DXF's axis rule makes the entity's own X run along world -X while
// Y stays, so a point (4, 2) of the entity lands at (-4, 2).
const std::string kDown = P("210", "0") + P("220", "0") + P("230", "-1");

// The bulge follows the first vertex, so it bends only the side from (0, 0) to (10, 0); the other
// three stay straight. Flags 1 close the polyline, which adds the side from (0, 10) back to (0,
// 0); flags 0 leave that side out.
std::string Square(std::string_view bulge, std::string_view flags = "1") {
    return P("0", "LWPOLYLINE") + P("8", "0") + P("90", "4") + P("70", flags) + P("10", "0") +
           P("20", "0") + P("42", bulge) + P("10", "10") + P("20", "0") + P("10", "10") +
           P("20", "10") + P("10", "0") + P("20", "10");
}

struct Case {
    const char* name;
    std::string dxf;
    // One line of text a path: its layer, then for each segment L with start and end, or A with
    // start, end, centre after `c` and direction of turn; `closed` ends a path that returns to its
    // start.
    std::string paths;
};

TEST(Flatten, EachKindBecomesWorldPathsOfLinesAndArcs) {
    // B has its base point at (1, 1) and not at the origin, so a base point that is not subtracted
    // shows in the result. TWO has one line on layer 0 and one on X, to tell an inherited layer
    // from an own one.
    const std::string block = Section(
        "BLOCKS", BlockText("B", "1", "1", LineText("1", "1", "2", "1")) +
                      BlockText("QUARTER", "0", "0", ArcText("0", "0", "1", "0", "90")) +
                      BlockText("DASH", "0", "0", LineText("0", "0", "1", "0")) +
                      BlockText("TWO", "0", "0",
                                LineText("0", "0", "1", "0") + LineText("0", "1", "1", "1", "X")));
    // The order of an INSERT's steps shows in its numbers: B's line less the base point runs from
    // (0, 0) to (1, 0), doubled to (2, 0), turned by 90 degrees to (0, 2), and moved it runs from
    // (10, 20) to (10, 22). Inches are converted once however deep the nesting: 1 inch gives 25.4,
    // where a factor applied at both levels would give 645.16.
    const Case cases[] = {
        {"a line keeps its layer", Dxf(LineText("0", "0", "10", "0", "L1")), "L1: L 0,0 10,0\n"},
        {"an arc from its start angle to its end angle, counter-clockwise",
         Dxf(ArcText("1", "2", "3", "0", "90")), "0: A 4,2 1,5 c 1,2 ccw\n"},
        {"an arc through 0 degrees", Dxf(ArcText("0", "0", "2", "270", "90")),
         "0: A 0,-2 0,2 c 0,0 ccw\n"},
        {"equal angles are the whole circle, as two halves",
         Dxf(ArcText("0", "0", "1", "30", "30")),
         "0: A 0.866025,0.5 -0.866025,-0.5 c 0,0 ccw A -0.866025,-0.5 0.866025,0.5 c 0,0 ccw "
         "closed\n"},
        {"a circle is two half arcs",
         Dxf(P("0", "CIRCLE") + P("8", "0") + P("10", "0") + P("20", "0") + P("40", "2")),
         "0: A 2,0 -2,0 c 0,0 ccw A -2,0 2,0 c 0,0 ccw closed\n"},
        {"extrusion (0,0,-1) mirrors X and turns the arc clockwise",
         Dxf(ArcText("1", "2", "3", "0", "90", kDown)), "0: A -4,2 -1,5 c -1,2 cw\n"},
        {"a bulge of 1 is a half circle, counter-clockwise", Dxf(Square("1")),
         "0: A 0,0 10,0 c 5,0 ccw L 10,0 10,10 L 10,10 0,10 L 0,10 0,0 closed\n"},
        {"a negative bulge turns clockwise", Dxf(Square("-1")),
         "0: A 0,0 10,0 c 5,0 cw L 10,0 10,10 L 10,10 0,10 L 0,10 0,0 closed\n"},
        {"an open polyline has no closing segment", Dxf(Square("0", "0")),
         "0: L 0,0 10,0 L 10,0 10,10 L 10,10 0,10\n"},
        {"an LWPOLYLINE with extrusion (0,0,-1) and elevation",
         Dxf(P("0", "LWPOLYLINE") + P("8", "0") + P("90", "2") + P("38", "5") + P("10", "1") +
             P("20", "0") + P("42", "1") + P("10", "3") + P("20", "0") + kDown),
         "0: A -1,0 -3,0 c -2,0 cw\n"},
        {"a 2D POLYLINE with bulges",
         Dxf(P("0", "POLYLINE") + P("8", "P") + P("66", "1") + P("70", "0") + P("0", "VERTEX") +
             P("8", "P") + P("10", "0") + P("20", "0") + P("42", "-1") + P("0", "VERTEX") +
             P("8", "P") + P("10", "4") + P("20", "0") + P("0", "VERTEX") + P("8", "P") +
             P("10", "4") + P("20", "3") + P("0", "SEQEND")),
         "P: A 0,0 4,0 c 2,0 cw L 4,0 4,3\n"},
        {"a 2D POLYLINE without flags after a 3D one keeps its bulges",
         Dxf(P("0", "POLYLINE") + P("8", "0") + P("70", "8") + P("0", "VERTEX") + P("10", "0") +
             P("20", "0") + P("30", "1") + P("0", "VERTEX") + P("10", "1") + P("20", "0") +
             P("30", "2") + P("0", "SEQEND") + P("0", "POLYLINE") + P("8", "0") + P("0", "VERTEX") +
             P("10", "0") + P("20", "0") + P("42", "1") + P("0", "VERTEX") + P("10", "2") +
             P("20", "0") + P("0", "SEQEND")),
         "0: L 0,0 1,0\n0: A 0,0 2,0 c 1,0 ccw\n"},
        {"an INSERT: base point, scale, rotation, insertion point",
         Dxf(InsertText("B", "10", "20", P("41", "2") + P("42", "2") + P("50", "90")), block),
         "0: L 10,20 10,22\n"},
        {"a mirrored INSERT turns its arcs clockwise",
         Dxf(InsertText("QUARTER", "0", "0", P("41", "-1")), block), "0: A -1,0 0,1 c 0,0 cw\n"},
        {"a MINSERT: columns, then rows",
         Dxf(P("0", "MINSERT") + P("8", "0") + P("2", "DASH") + P("10", "0") + P("20", "0") +
                 P("70", "2") + P("71", "3") + P("44", "10") + P("45", "5"),
             block),
         "0: L 0,0 1,0\n0: L 10,0 11,0\n0: L 0,5 1,5\n0: L 10,5 11,5\n0: L 0,10 1,10\n"
         "0: L 10,10 11,10\n"},
        {"entities on layer 0 take the INSERT's layer",
         Dxf(InsertText("TWO", "0", "0", "", "Y"), block), "Y: L 0,0 1,0\nX: L 0,1 1,1\n"},
        {"inch drawings are cut in millimetres",
         Dxf(LineText("0", "0", "1", "2"), Section("HEADER", HeaderVar("$INSUNITS", "70", "1"))),
         "0: L 0,0 25.4,50.8\n"},
        {"a block inside a block, in inches",
         Dxf(InsertText("OUTER", "1", "0"),
             Section("HEADER", HeaderVar("$INSUNITS", "70", "1")) +
                 Section("BLOCKS", BlockText("INNER", "0", "0", LineText("0", "0", "1", "0")) +
                                       BlockText("OUTER", "0", "0",
                                                 InsertText("INNER", "0", "0", P("50", "90"))))),
         "0: L 25.4,0 25.4,25.4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole text is compared, so the number of paths and their order count too, as in the
        // MINSERT, where the column changes fastest.
        EXPECT_EQ(Flatten(c.dxf), c.paths);
    }
}

TEST(Flatten, HiddenLayersAndKindsNotCutAreLeftOutAndCounted) {
    // Bit 1 of a DXF layer's flags freezes it and a negative colour switches it off; either one
    // hides the layer.
    const std::string tables = LayerTable(LayerEntry("FROZEN", 1, 7) + LayerEntry("OFF", 0, -7) +
                                          LayerEntry("SHOWN", 0, 3));
    // The first line takes the layer of the INSERT, the second stays hidden even when the INSERT
    // is shown, and the third keeps its own layer.
    const std::string blocks = Section(
        "BLOCKS", BlockText("MIXED", "0", "0",
                            LineText("0", "0", "1", "0") + LineText("0", "1", "1", "1", "OFF") +
                                LineText("0", "2", "1", "2", "SHOWN")));
    // The first line writes its layer in lower case while the table has FROZEN; it must be hidden
    // all the same, so layer names match whatever their case.
    const std::string entities =
        LineText("0", "0", "5", "0", "frozen") + LineText("0", "0", "5", "0", "OFF") +
        LineText("0", "0", "5", "0", "SHOWN") + InsertText("MIXED", "0", "0", "", "SHOWN") +
        InsertText("MIXED", "0", "0", "", "FROZEN") + InsertText("MIXED", "0", "0", "", "OFF") +
        P("0", "TEXT") + P("8", "0") + P("10", "0") + P("20", "0") + P("1", "hello") +
        P("0", "POINT") + P("8", "0") + P("10", "0") + P("20", "0") + P("0", "HATCH") +
        P("8", "0") + P("0", "3DFACE") + P("8", "0");
    FlattenReport report;
    EXPECT_EQ(Flatten(Dxf(entities, tables + blocks), &report),
              "SHOWN: L 0,0 5,0\nSHOWN: L 0,0 1,0\nSHOWN: L 0,2 1,2\n");
    // The three hidden LINEs are the two drawn directly on hidden layers and the OFF line of the
    // one MIXED that is expanded. A hidden INSERT counts once, as an INSERT; were it expanded, its
    // lines would raise the LINE count and blocksExpanded would pass 1.
    const std::map<std::string, std::map<std::string, std::int64_t>> skipped = {
        {"LINE", {{kHiddenLayer, 3}}},   {"INSERT", {{kHiddenLayer, 2}}},
        {"TEXT", {{kPreviewOnly, 1}}},   {"POINT", {{kPreviewOnly, 1}}},
        {"3DFACE", {{kPreviewOnly, 1}}}, {"HATCH", {{kNotCuttable, 1}}}};
    EXPECT_EQ(report.skipped, skipped);
    EXPECT_EQ(report.blocksExpanded, 1);
    EXPECT_EQ(report.hiddenLayers, (std::vector<std::string>{"FROZEN", "OFF"}));
}

TEST(Flatten, UnevenScaleKeepsLinesAndTurnsCirclesIntoEllipses) {
    const std::string blocks = Section(
        "BLOCKS",
        BlockText("B", "0", "0", LineText("0", "0", "1", "1") + ArcText("0", "0", "1", "0", "90")));
    FlattenReport report;
    const std::string paths =
        Flatten(Dxf(InsertText("B", "0", "0", P("41", "2") + P("42", "3")), blocks), &report);
    // The quarter circle of radius 1 scaled 2 by 3: a quarter ellipse from (2, 0) to (0, 3),
    // fitted with arcs, every one of them counted.
    EXPECT_THAT(paths, ::testing::StartsWith("0: L 0,0 2,3\n0: A 2,0 "));
    // It ends at (0, 3) with a horizontal tangent: its last centre lies straight below.
    EXPECT_THAT(paths, ::testing::HasSubstr(" 0,3 c 0,"));
    // Both scale factors are positive, so nothing is mirrored and the arcs keep their
    // counter-clockwise turn.
    EXPECT_THAT(paths, ::testing::EndsWith(" ccw\n"));
    EXPECT_TRUE(report.skipped.empty());
    // The block's straight line is the one segment that is no piece of the curve.
    EXPECT_EQ(report.curvePieces, report.segments - 1);
    EXPECT_GT(report.curvePieces, 2);
}

}  // namespace
}  // namespace orvalia::cam
