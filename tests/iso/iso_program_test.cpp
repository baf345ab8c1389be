/*
 * Runs drawings held in memory through the ISO pass on a fake desk and checks the program that
 * comes out, along with the button colours, block count and canvas calls that go with it. Small
 * helpers build DXF text from group pairs; a Desk opens that text, and its Iso or Plot pass leaves
 * results in the desk's files, state, window and canvas for the test to read. Open must succeed
 * before a pass, and both return an empty string on success. Desks are not shared between tests,
 * but the C locale belongs to the whole process, so the test that changes it also puts it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace orvalia {
namespace {

using testing::Desk;
using testing::Drawing;
using testing::Pairs;

std::string Golden(const std::string& name) {
    return testing::Golden("iso/" + name + ".iso");
}

// An entity on layer 0 with a Z of 0, groups no ISO handler reads.
std::string Entity(const std::string& kind,
                   const std::vector<std::pair<std::string, std::string>>& groups) {
    // Group 0 starts a new entity in DXF, so the kind has to come before the groups that belong to
    // it.
    std::string text = Pairs({{"0", kind}, {"8", "0"}});
    text += Pairs(groups);
    return text + Pairs({{"30", "0.0"}});
}
// Coordinates are passed as text, not numbers, so a case can hand over spellings such as "1,25"
// untouched.
std::string Line(const char* x1, const char* y1, const char* x2, const char* y2) {
    return Entity("LINE", {{"10", x1}, {"20", y1}, {"11", x2}, {"21", y2}});
}
// The angles are in degrees and DXF arcs run counterclockwise, so "270" to "90" is the half circle
// that passes through 0.
std::string Arc(const char* x, const char* y, const char* r, const char* start, const char* end) {
    return Entity("ARC", {{"10", x}, {"20", y}, {"40", r}, {"50", start}, {"51", end}});
}
std::string Circle(const char* x, const char* y, const char* r) {
    return Entity("CIRCLE", {{"10", x}, {"20", y}, {"40", r}});
}

// The name serves twice, as the trace label and as the golden file's name without folder or
// extension, so a new case needs a golden file of the same name.
struct GoldenCase {
    const char* name;
    std::string dxf;
};

// Whole programs of the worked examples, byte for byte with their CR LF line ends.
TEST(IsoProgram, WorkedExamplesMatchTheirGoldenPrograms) {
    const GoldenCase cases[] = {
        {"single_line", Drawing(Line("0", "0", "10", "5"))},
        {"no_entities", Pairs({{"0", "SECTION"},
                               {"2", "HEADER"},
                               {"9", "$ACADVER"},
                               {"1", "AC1009"},
                               {"0", "ENDSEC"},
                               {"0", "EOF"}})},
        {"line_negative_start", Drawing(Line("1.5", "-2", "10", "20"))},
        {"two_lines_end_to_start", Drawing(Line("0", "0", "10", "0") + Line("10", "0", "10", "5"))},
        {"point", Drawing(Entity("POINT", {{"10", "3"}, {"20", "4"}}))},
        {"decimal_commas", Drawing(Line("1,25", "0,5", "3,75", "-2,5"))},
        {"arc_and_circle", Drawing(Arc("10", "20", "5", "0", "90") + Circle("10", "20", "5"))},
        {"arc_from_90", Drawing(Arc("10", "20", "5", "90", "180"))},
        {"arc_270_to_90", Drawing(Arc("10", "20", "5", "270", "90"))},
        {"arc_equal_angles", Drawing(Arc("0", "0", "2", "30", "30"))},
        {"circle_radius_0", Drawing(Circle("3", "4", "0"))},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case keeps the block count and program of one case out of the next.
        Desk desk;
        ASSERT_EQ(desk.Open(c.dxf), "");
        ASSERT_EQ(desk.Iso(), "");
        testing::ExpectGolden(desk.files.program, std::string("iso/") + c.name + ".iso");
        const std::string golden = Golden(c.name);
        EXPECT_EQ(desk.files.programPath, "OUT.ISO");
        // BlockNumber is left at the count of blocks written.
        std::size_t lines = 0;
        // Each search resumes two characters on, past the CR LF just found. Only ended lines
        // count: "a\r\nb\r\n" gives 2, and a last line without its CR LF would be missed.
        for (std::size_t at = golden.find("\r\n"); at != std::string::npos;
             at = golden.find("\r\n", at + 2)) {
            ++lines;
        }
        EXPECT_EQ(desk.state.BlockNumber, static_cast<std::int32_t>(lines));
    }
}

TEST(IsoProgram, PassTurnsItsButtonYellowThenGreenAndHandlesEventsOnce) {
    Desk desk;
    ASSERT_EQ(desk.Open(Drawing(Line("0", "0", "10", "5"))), "");
    // Drops whatever opening the drawing recorded, so that the comparison below sees the pass
    // alone.
    desk.window.trace.clear();
    ASSERT_EQ(desk.Iso(), "");
    EXPECT_EQ(desk.window.trace, (std::vector<std::string>{"colour CmdGCode yellow", "events",
                                                           "colour CmdGCode green"}));
}

TEST(IsoProgram, SecondPassStartsAgainAtBlockZeroAndReplacesTheProgram) {
    Desk desk;
    ASSERT_EQ(desk.Open(Drawing(Line("0", "0", "10", "5"))), "");
    ASSERT_EQ(desk.Iso(), "");
    ASSERT_EQ(desk.Iso(), "");
    EXPECT_EQ(desk.files.program, Golden("single_line"));
    // Five is the count for one program; a counter carried over from the first pass would end
    // higher.
    EXPECT_EQ(desk.state.BlockNumber, 5);
}

TEST(IsoProgram, TextAnd3DFaceGiveNoBlocksAndAreNotDrawn) {
    const std::string faceAndText =
        Entity("TEXT", {{"10", "1"}, {"20", "2"}, {"40", "2.5"}, {"1", "Bracket"}}) +
        Entity("3DFACE", {{"10", "0"},
                          {"20", "0"},
                          {"11", "4"},
                          {"21", "0"},
                          {"12", "4"},
                          {"22", "4"},
                          {"13", "0"},
                          {"23", "4"}});
    Desk desk;
    ASSERT_EQ(desk.Open(Drawing(faceAndText)), "");
    ASSERT_EQ(desk.Iso(), "");
    EXPECT_EQ(desk.files.program, Golden("no_entities"));
    EXPECT_EQ(desk.canvas.Log(), "");
    // Plotting the same drawing shows that the entities were read, so the empty log above comes
    // from the ISO pass passing them over.
    ASSERT_EQ(desk.Plot(), "");
    EXPECT_NE(desk.canvas.Log(), "");  // the plot pass does draw them
}

// The ISO pass shows what it converted: the same canvas calls, in the same order, as the
// plot pass makes for every kind it converts.
TEST(IsoProgram, DrawsTheSamePreviewAsThePlotPass) {
    // Group 70 of 1 closes the outline. A bulge is the tangent of a quarter of the arc's angle: 1
    // gives a half circle from (10,0) to (10,2), and -0.5 on the last vertex gives a clockwise arc
    // of about 106 degrees along the closing side back to (0,0).
    const std::string polyline = Pairs({{"0", "POLYLINE"},
                                        {"66", "1"},
                                        {"70", "1"},
                                        {"0", "VERTEX"},
                                        {"10", "0"},
                                        {"20", "0"},
                                        {"0", "VERTEX"},
                                        {"10", "10"},
                                        {"20", "0"},
                                        {"42", "1"},
                                        {"0", "VERTEX"},
                                        {"10", "10"},
                                        {"20", "2"},
                                        {"0", "VERTEX"},
                                        {"10", "0"},
                                        {"20", "2"},
                                        {"42", "-0.5"},
                                        {"0", "SEQEND"}});
    const std::string dxf =
        Drawing(Line("1.5", "-2", "10", "20") + Entity("POINT", {{"10", "3"}, {"20", "4"}}) +
                Arc("10", "20", "5", "270", "90") + Circle("10", "20", "5") + polyline +
                Arc("-3", "7", "2.5", "45", "300"));
    Desk desk;
    ASSERT_EQ(desk.Open(dxf), "");
    ASSERT_EQ(desk.Plot(), "");
    const std::string plotted = desk.canvas.Log();
    // Without this the log would hold both passes and could not equal the plot alone.
    desk.canvas.ForgetLog();
    ASSERT_EQ(desk.Iso(), "");
    EXPECT_EQ(desk.canvas.Log(), plotted);
    // Two empty logs would also be equal, so these make sure that each shape was really drawn.
    EXPECT_NE(plotted.find("circle"), std::string::npos);
    EXPECT_NE(plotted.find("arc"), std::string::npos);
    EXPECT_NE(plotted.find("line"), std::string::npos);
}

// The window's toolkit sets the C library's locale from the user's; a German user's decimal
// comma must reach neither the program nor the numbers read back from the text boxes.
TEST(IsoProgram, SameBytesUnderADecimalCommaLocale) {
    const std::string dxf = Drawing(Line("12.3456", "-0.0625", "1,25", "7.5") +
                                    Arc("10.5", "20.25", "5.125", "33", "301") +
                                    Pairs({{"0", "POLYLINE"},
                                           {"0", "VERTEX"},
                                           {"10", "0.5"},
                                           {"20", "0.25"},
                                           {"42", "0.4142"},
                                           {"0", "VERTEX"},
                                           {"10", "3.75"},
                                           {"20", "1.5"},
                                           {"0", "SEQEND"}}));
    // The reference run has to come before the locale changes; a C program starts in the "C"
    // locale.
    Desk inC;
    ASSERT_EQ(inC.Open(dxf), "");
    ASSERT_EQ(inC.Iso(), "");

    // setlocale returns null and changes nothing when the locale is missing; the skip then leaves
    // the test here.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The destructor also runs when a failed ASSERT leaves the test early, so later tests in this
    // process do not inherit the decimal comma.
    struct RestoreC {
        ~RestoreC() { std::setlocale(LC_ALL, "C"); }
    } restore;
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");  // the locale really is in force

    Desk inGerman;
    inGerman.window.decimal = ',';
    ASSERT_EQ(inGerman.Open(dxf), "");
    ASSERT_EQ(inGerman.Iso(), "");
    EXPECT_EQ(inGerman.files.program, inC.files.program);
    // Equal programs could both be wrong in the same way, so one number is checked outright:
    // 12.3456 rounds to 12.346 and is padded to four digits before a decimal point.
    EXPECT_NE(inC.files.program.find("X0012.346"), std::string::npos);
    EXPECT_EQ(inGerman.canvas.Log(), inC.canvas.Log());
}

}  // namespace
}  // namespace orvalia
