/*
 * Checks the plot pass by running small DXF texts, built in memory, through a test desk and
 * comparing the canvas log with the exact lines expected. The table tests hand their cases to
 * ExpectPlots, which builds a new PlotDesk for each, so no view, file or log carries over. The
 * later tests drive a desk themselves to look at the window trace, repeated plots, view values and
 * failures. The expected numbers follow from one mapping: x goes to 50 + (x - MinX) * scale, and y
 * to height - 50 - (y - MinY) * scale, so the y axis is turned over.
 */
#include <gtest/gtest.h>

#include "dxf/reading.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

using testing::Drawing;
using testing::Entity;
using testing::Groups;
using testing::Pairs;

// What the user left in the three view boxes, and the canvas height.
struct View {
    // Text, not numbers, because the boxes hold what was typed: cases use "12,5", "2abc" and
    // "DisplayScale" to reach the number reading. Cases fill the fields by position, so {"10"}
    // sets the scale alone and {} keeps all defaults; changing the field order would change the
    // cases.
    const char* scale = "1";
    const char* minX = "0";
    const char* minY = "0";
    // At this height, with MinY 0, drawing y 0 lands at 4812 - 50 = 4762, the number seen
    // throughout the cases that keep the defaults.
    float height = 4812;
};

// A desk whose drawing is `dxf`, with the view boxes set as if typed, not opened: the plot
// pass takes nothing from the analysis.
struct PlotDesk : testing::Desk {
    PlotDesk(const std::string& dxf, const View& view) : Desk(7212, view.height) {
        // The pass finds its input through the caption of LabelFileName, so this key and the
        // caption set next must stay the same name. The failure test relies on the name too: it
        // expects "drawing.dxf" in the message.
        files.inputs["drawing.dxf"] = dxf;
        window.SetCaption(Label::LabelFileName, "drawing.dxf");
        window.SetText(TextBox::TextScaling, view.scale);
        window.SetText(TextBox::TextMinX, view.minX);
        window.SetText(TextBox::TextMinY, view.minY);
    }
};

struct Case {
    const char* name;
    std::string dxf;
    View view;
    // The complete canvas log, not an excerpt: an extra or reordered call fails the case just as a
    // missing one does, and an empty string means that nothing may be drawn.
    std::string log;
};

// Uses EXPECT throughout, so that a case with a wrong result still shows its log and colour and
// the cases after it run. The trace adds the case's name to each failure, as they all come from
// these same lines.
void ExpectPlots(const Case& c) {
    SCOPED_TRACE(c.name);
    PlotDesk desk(c.dxf, c.view);
    EXPECT_EQ(desk.Plot(), "");
    EXPECT_EQ(desk.canvas.Log(), c.log);
    EXPECT_EQ(desk.window.GetBackColour(Button::cmdPLOT), kGreen);
}

// Leaves the section open, so that a case can end the file right after an entity's groups or after
// a single closing pair. Drawing cannot serve for that, since it puts two more pairs after the
// entities.
const std::string kSection = Pairs({{"0", "SECTION"}, {"2", "ENTITIES"}});
// Scale 1 from the origin on a canvas 800 high: a point (x, y) lands at (50 + x, 750 - y), which
// keeps the expected numbers easy to work out.
constexpr View k800{"1", "0", "0", 800};

// An entity is drawn once what follows it has been read, not at its last group. A POINT followed
// by nothing but the pair 0/EOF leaves no log, while the two pairs that Drawing adds are enough.
// Faces differ here: see the case closed by the last pair in PlotFace.
TEST(PlotLineAndPoint, DrawThroughTheViewMapping) {
    // At scale 10 the end at x 10 goes to 50 + 10 * 10 = 150. The precision case shows where
    // rounding takes place: 1000000.3 - 1000000 + 50 in double is 50.3, logged as the single
    // 50.2999992. Rounding the coordinate to single first would give 1000000.3125, and so 50.3125.
    const Case cases[] = {
        {"a line at scale 10",
         Drawing(Entity("LINE", {{"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "0"}})),
         {"10"},
         "line 50 4762 150 4762\n"},
        {"a line at scale 1",
         Drawing(Entity("LINE", {{"10", "1"}, {"20", "2"}, {"11", "3"}, {"21", "4"}})),
         {},
         "line 51 4760 53 4758\n"},
        {"a point is a line of length zero",
         Drawing(Entity("POINT", {{"10", "5"}, {"20", "5"}})),
         {},
         "line 55 4757 55 4757\n"},
        {"a line without 11 and 21 ends at the origin",
         Drawing(Entity("LINE", {{"10", "1"}, {"20", "2"}})),
         {},
         "line 51 4760 50 4762\n"},
        {"a decimal comma",
         Drawing(Entity("LINE", {{"10", "1,5"}})),
         {},
         "line 51.5 4762 50 4762\n"},
        {"Z, layer, line type and the like play no part; codes compare as numbers",
         Drawing(Entity("LINE", {{"5", "2F"},
                                 {"100", "AcDbLine"},
                                 {"8", "10"},
                                 {"6", "DASHED"},
                                 {"62", "3"},
                                 {"39", "7"},
                                 {"010", "1"},
                                 {"20", "2"},
                                 {"30", "99"},
                                 {"11", "3"},
                                 {"21", "4"},
                                 {"31", "-99"},
                                 {"210", "0"},
                                 {"230", "-1"}})),
         {},
         "line 51 4760 53 4758\n"},
        {"mapped in double precision, rounded to single at the hand-over",
         Drawing(Entity("LINE", {{"10", "1000000.3"}, {"20", "2000000.7"}})),
         {"1", "1000000", "2000000"},
         "line 50.2999992 4761.2998 -999950 2004762\n"},
        {"a group given twice keeps its later value",
         Drawing(Entity("POINT", {{"10", "9"}, {"20", "5"}, {"10", "5"}})),
         {},
         "line 55 4757 55 4757\n"},
        {"each entity starts from zero values",
         Drawing(Entity("LINE", {{"10", "1"}, {"20", "2"}, {"11", "3"}, {"21", "4"}}) +
                 Entity("LINE", {{"11", "3"}})),
         {},
         "line 51 4760 53 4758\nline 50 4762 53 4762\n"},
        {"a line cut off by the end of the file is not drawn",
         kSection + Entity("POINT", {{"10", "1"}, {"20", "1"}}) +
             Entity("LINE", {{"10", "1"}, {"20", "2"}, {"11", "3"}, {"21", "4"}}),
         {},
         "line 51 4761 51 4761\n"},
        {"a point closed only by the last pair of the file is not drawn",
         kSection + Entity("POINT", {{"10", "1"}, {"20", "1"}}) + Pairs({{"0", "EOF"}}),
         {},
         ""},
    };
    for (const Case& c : cases) ExpectPlots(c);
}

// Angles are turned from degrees into radians and otherwise left alone: 450 becomes 450 * pi / 180
// = 7.85398149 and -90 stays negative. They are not negated either, although the mapping turns the
// y axis over.
TEST(PlotArcAndCircle, HandTheCanvasRadiansAsTheyAre) {
    // The single nearest to 2 pi is 6.28318548, slightly more than 6.283185307, so a full turn
    // does not end exactly at 2 pi. Radii are scaled but not shifted: at scale 12.5 the circle at
    // (1, 1) with radius 0.5 goes to 50 + 12.5 = 62.5, 750 - 12.5 = 737.5 and radius 6.25.
    const Case cases[] = {
        {"a quarter from 0 to 90 degrees",
         Drawing(
             Entity("ARC", {{"10", "0"}, {"20", "0"}, {"40", "10"}, {"50", "0"}, {"51", "90"}})),
         k800, "arc 50 750 10 0 1.57079637\n"},
        {"from 270 to 90 degrees, through angle 0",
         Drawing(
             Entity("ARC", {{"10", "0"}, {"20", "0"}, {"40", "10"}, {"50", "270"}, {"51", "90"}})),
         k800, "arc 50 750 10 4.71238899 1.57079637\n"},
        {"0 to 360 degrees ends a hair above 2 pi",
         Drawing(
             Entity("ARC", {{"10", "0"}, {"20", "0"}, {"40", "10"}, {"50", "0"}, {"51", "360"}})),
         k800, "arc 50 750 10 0 6.28318548\n"},
        {"negative angles and angles beyond a turn are not normalised",
         Drawing(
             Entity("ARC", {{"10", "0"}, {"20", "0"}, {"40", "10"}, {"50", "-90"}, {"51", "450"}})),
         k800, "arc 50 750 10 -1.57079637 7.85398149\n"},
        {"groups in another order, and groups of no interest, change nothing",
         Drawing(Entity("ARC", {{"51", "90"},
                                {"5", "1A"},
                                {"100", "AcDbCircle"},
                                {"8", "0"},
                                {"62", "1"},
                                {"40", "10"},
                                {"39", "5"},
                                {"30", "7"},
                                {"20", "0"},
                                {"10", "0"},
                                {"100", "AcDbArc"},
                                {"50", "0"},
                                {"210", "0"},
                                {"220", "0"},
                                {"230", "-1"}})),
         k800, "arc 50 750 10 0 1.57079637\n"},
        {"scale and origin move the arc and keep its angles",
         Drawing(Entity("ARC", {{"10", "10"}, {"20", "-10"}, {"40", "10"}, {"51", "90"}})),
         {"2", "10", "-10", 800},
         "arc 50 750 20 0 1.57079637\n"},
        {"missing angles and radius are zero; a negative radius goes as it is",
         Drawing(Entity("ARC", {{"10", "5"}, {"20", "5"}}) +
                 Entity("ARC", {{"40", "-5"}, {"50", "45"}})),
         k800, "arc 55 745 0 0 0\narc 50 750 -5 0.785398185 0\n"},
        {"the second of two circles starts from zero values",
         Drawing(Entity("CIRCLE", {{"10", "5"}, {"20", "5"}, {"40", "2"}}) +
                 Entity("CIRCLE", {{"40", "3"}, {"50", "90"}, {"51", "180"}})),
         k800, "circle 55 745 2\ncircle 50 750 3\n"},
        {"a circle at scale 12.5",
         Drawing(Entity("CIRCLE", {{"10", "1"}, {"20", "1"}, {"40", "0,5"}})),
         {"12,5", "0", "0", 800},
         "circle 62.5 737.5 6.25\n"},
        {"arcs and circles cut off by the end of the file are not drawn",
         kSection + Entity("CIRCLE", {{"10", "1"}, {"40", "1"}}) + Entity("ARC", {{"40", "1"}}),
         k800, "circle 51 750 1\n"},
    };
    for (const Case& c : cases) ExpectPlots(c);
}

// The text entry in the log carries no position. The zero-length line before it is what shows the
// place, so the order of the two entries matters as much as their content.
TEST(PlotText, MarksThePointThenPrintsTheTextThere) {
    // The mark is drawn even when group 1 is missing, but a TEXT cut off by the end of the file
    // gives neither mark nor text. Groups 11 and 21 are ignored: the text given 9, 9 there is
    // still marked at 50 750, from its absent groups 10 and 20.
    const Case cases[] = {
        {"A1 at the origin", Drawing(Entity("TEXT", {{"10", "0"}, {"20", "0"}, {"1", "A1"}})), k800,
         "line 50 750 50 750\ntext A1\n"},
        {"the text's decimal comma becomes a point",
         Drawing(Entity("TEXT", {{"1", "1,5 m"}, {"10", "2"}, {"20", "3"}})), k800,
         "line 52 747 52 747\ntext 1.5 m\n"},
        {"blanks and tabs trimmed, a tab inside shown as a blank",
         Drawing(Entity("TEXT", {{"1", " \tA\tB \t"}})), k800, "line 50 750 50 750\ntext A B\n"},
        {"of two groups 1 the later one",
         Drawing(Entity("TEXT", {{"1", "first"}, {"1", "second"}})), k800,
         "line 50 750 50 750\ntext second\n"},
        {"height, rotation, alignment point and justification play no part",
         Drawing(Entity("TEXT", {{"40", "100"},
                                 {"50", "90"},
                                 {"41", "2"},
                                 {"72", "1"},
                                 {"73", "2"},
                                 {"11", "9"},
                                 {"21", "9"},
                                 {"1", "A1"}}) +
                 Entity("TEXT", {{"40", "1"}, {"1", "A1"}})),
         k800, "line 50 750 50 750\ntext A1\nline 50 750 50 750\ntext A1\n"},
        {"without group 1, the mark and an empty text", Drawing(Entity("TEXT", {{"10", "1"}})),
         k800, "line 51 750 51 750\ntext \n"},
        {"a text cut off by the end of the file shows nothing",
         kSection + Entity("TEXT", {{"10", "1"}, {"1", "A"}}), k800, ""},
    };
    for (const Case& c : cases) ExpectPlots(c);
}

Groups Square(Groups more = {}) {
    // Corners (0, 0, 0), (10, 0, 0), (10, 10, 5) and (0, 10, 5): a tilted square, whose Z values
    // must leave no mark on the plot. Corner 4 comes last, which the fourth edge depends on.
    Groups g = {{"10", "0"},  {"20", "0"},  {"30", "0"}, {"11", "10"}, {"21", "0"},  {"31", "0"},
                {"12", "10"}, {"22", "10"}, {"32", "5"}, {"13", "0"},  {"23", "10"}, {"33", "5"}};
    // Appended, not merged, so an added group is read after the corners. With {"22", "20"} that
    // both replaces the earlier 22 and puts a corner 3 group behind corner 4.
    g.insert(g.end(), more.begin(), more.end());
    return g;
}

// The square under k800: x 0 and 10 become 50 and 60, y 0 and 10 become 750 and 740. The last line
// returns to the first corner.
const std::string kSquareLines =
    "line 50 750 60 750\nline 60 750 60 740\nline 60 740 50 740\nline 50 740 50 750\n";

// Corner 4 groups alone do not give a fourth edge: they must also come after those of corner 3.
// With an extra 22 of 20 at the end, corner 3 moves to 750 - 20 = 730 and the outline closes from
// there, skipping corner 4. Z groups and the edge flag after corner 4 do not disturb this.
TEST(PlotFace, DrawsThreeOrFourEdgesOnTheXyPlane) {
    // A triangle written with a repeated corner still gets four lines, the third of length zero;
    // nothing is left out for being degenerate. Without corner 4 there are three, the last running
    // from corner 3 back to corner 1.
    const Case cases[] = {
        {"a square face: four lines in order", Drawing(Entity("3DFACE", Square())), k800,
         kSquareLines},
        {"an edge flag changes nothing", Drawing(Entity("3DFACE", Square({{"70", "15"}}))), k800,
         kSquareLines},
        {"a triangle written with corner 4 equal to corner 3",
         Drawing(Entity("3DFACE", {{"10", "0"},
                                   {"20", "0"},
                                   {"11", "10"},
                                   {"21", "0"},
                                   {"12", "10"},
                                   {"22", "10"},
                                   {"13", "10"},
                                   {"23", "10"}})),
         k800, "line 50 750 60 750\nline 60 750 60 740\nline 60 740 60 740\nline 60 740 50 750\n"},
        {"without corner 4, the triangle 1-2-3",
         Drawing(Entity("3DFACE",
                        {{"10", "0"}, {"20", "0"}, {"11", "10"}, {"12", "10"}, {"22", "10"}})),
         k800, "line 50 750 60 750\nline 60 750 60 740\nline 60 740 50 750\n"},
        {"corner 4 followed by a corner 3 group: corner 4 is read but not drawn",
         Drawing(Entity("3DFACE", Square({{"22", "20"}}))), k800,
         "line 50 750 60 750\nline 60 750 60 730\nline 60 730 50 750\n"},
        {"Z groups do not count as corner groups here",
         Drawing(Entity("3DFACE", {{"10", "0"},
                                   {"11", "10"},
                                   {"12", "10"},
                                   {"22", "10"},
                                   {"13", "0"},
                                   {"23", "10"},
                                   {"30", "1"},
                                   {"31", "1"}})),
         k800, "line 50 750 60 750\nline 60 750 60 740\nline 60 740 50 740\nline 50 740 50 750\n"},
        {"a face in a vertical plane collapses to a line",
         Drawing(Entity("3DFACE", {{"10", "0"},
                                   {"20", "0"},
                                   {"30", "0"},
                                   {"11", "10"},
                                   {"31", "0"},
                                   {"12", "10"},
                                   {"32", "10"},
                                   {"13", "0"},
                                   {"33", "10"}})),
         k800, "line 50 750 60 750\nline 60 750 60 750\nline 60 750 50 750\nline 50 750 50 750\n"},
        {"missing corners lie at the origin", Drawing(Entity("3DFACE", {{"10", "5"}, {"20", "5"}})),
         k800, "line 55 745 50 750\nline 50 750 50 750\nline 50 750 55 745\n"},
        {"a face closed by the last pair of the file is still drawn",
         kSection + Entity("3DFACE", Square()) + Pairs({{"0", "EOF"}}), k800, kSquareLines},
        {"a face cut off by the end of the file is not", kSection + Entity("3DFACE", Square()),
         k800, ""},
    };
    for (const Case& c : cases) ExpectPlots(c);
}

// The group code is not looked at when a handler is chosen. In the first case the pair 8/TEXT
// starts the TEXT handler, which then takes the SOLID's own groups 10, 20 and 1 as its point and
// text. Values must match whole and in the same case: "line" and "POINTS" start nothing.
TEST(cmdPLOT_Click, DispatchesByTheValueAloneToTheEndOfTheFile) {
    // Plotting begins at the value ENTITIES and does not end at ENDSEC, hence the point drawn from
    // the OBJECTS section. In the origin case "0,5 mm" reads as 0.5 and "2abc" as 2, so the start
    // (1, 2) goes to 50 + 0.5 = 50.5 and 4762 - 0 = 4762.
    const Case cases[] = {
        {"a layer named TEXT starts the TEXT handler inside another entity",
         Drawing(Entity("SOLID", {{"8", "TEXT"}, {"10", "5"}, {"20", "5"}, {"1", "x"}}) +
                 Entity("POINT", {{"10", "1"}, {"20", "1"}})),
         {},
         "line 55 4757 55 4757\ntext x\nline 51 4761 51 4761\n"},
        {"a layer named LINE in a block reference",
         Drawing(Entity("INSERT", {{"8", "LINE"}, {"2", "B"}, {"10", "3"}, {"20", "4"}})),
         {},
         "line 53 4758 50 4762\n"},
        {"kinds not in the table are passed over",
         Drawing(Entity("SOLID", {{"10", "1"}, {"20", "1"}}) +
                 Entity("LWPOLYLINE", {{"90", "2"}, {"10", "1"}, {"20", "1"}}) +
                 Entity("line", {{"10", "1"}}) + Entity("POINTS", {{"10", "1"}}) +
                 Entity("INSERT", {{"10", "1"}})),
         {},
         ""},
        {"a point after ENDSEC, in a later section, is still plotted",
         kSection + Entity("POINT", {{"10", "1"}, {"20", "1"}}) +
             Pairs({{"0", "ENDSEC"}, {"0", "SECTION"}, {"2", "OBJECTS"}}) +
             Entity("POINT", {{"10", "2"}, {"20", "2"}}) + Pairs({{"0", "ENDSEC"}, {"0", "EOF"}}),
         {},
         "line 51 4761 51 4761\nline 52 4760 52 4760\n"},
        {"entities before the ENTITIES section are not plotted",
         Pairs({{"0", "SECTION"}, {"2", "BLOCKS"}, {"0", "LINE"}, {"10", "9"}, {"0", "ENDSEC"}}) +
             Drawing(Entity("POINT", {{"10", "1"}, {"20", "1"}})),
         {},
         "line 51 4761 51 4761\n"},
        {"a file without an ENTITIES value draws nothing",
         Pairs({{"0", "SECTION"}, {"2", "HEADER"}, {"0", "POINT"}, {"10", "1"}, {"0", "EOF"}}),
         {},
         ""},
        {"the scale box with a decimal comma",
         Drawing(Entity("LINE", {{"11", "10"}})),
         {"12,5"},
         "line 50 4762 175 4762\n"},
        {"the scale box as it starts, DisplayScale, reads as 0",
         Drawing(Entity("LINE", {{"10", "1"}, {"20", "2"}, {"11", "3"}, {"21", "4"}})),
         {"DisplayScale"},
         "line 50 4762 50 4762\n"},
        {"the origin boxes, read as their leading numbers",
         Drawing(Entity("LINE", {{"10", "1"}, {"20", "2"}, {"11", "3"}, {"21", "4"}})),
         {"1", "0,5 mm", "2abc"},
         "line 50.5 4762 52.5 4760\n"},
    };
    for (const Case& c : cases) ExpectPlots(c);
}

TEST(cmdPLOT_Click, TurnsItsButtonYellowHandlesEventsOnceThenGreen) {
    // The second drawing has no ENTITIES value and so nothing to plot, yet its trace must be the
    // same: a pass that finds nothing is still a success and ends green.
    for (const std::string& dxf :
         {Drawing(Entity("POINT", {})), Pairs({{"0", "SECTION"}, {"2", "HEADER"}, {"0", "EOF"}})}) {
        PlotDesk desk(dxf, {});
        ASSERT_EQ(desk.Plot(), "");
        // The whole trace is compared, so a second round of event handling or a status change
        // during a successful pass would fail here.
        EXPECT_EQ(desk.window.trace, (std::vector<std::string>{"colour cmdPLOT yellow", "events",
                                                               "colour cmdPLOT green"}));
    }
}

TEST(cmdPLOT_Click, MapsWithTheCanvasHeightAtTheTimeOfDrawing) {
    PlotDesk desk(Drawing(Entity("POINT", {{"10", "1"}, {"20", "1"}})), {});
    ASSERT_EQ(desk.Plot(), "");
    // Resized between two passes on the same desk. Drawing y 1 goes to 4812 - 50 - 1 = 4761 before
    // and 800 - 50 - 1 = 749 after, so a height remembered from the first pass would show. The new
    // width has no effect on x.
    desk.canvas.Resize(900, 800);
    ASSERT_EQ(desk.Plot(), "");
    EXPECT_EQ(desk.canvas.Log(), "line 51 4761 51 4761\nline 51 749 51 749\n");
}

TEST(cmdPLOT_Click, TwoPlotsDrawEverythingTwice) {
    PlotDesk desk(Drawing(Entity("LINE", {{"11", "1"}}) + Entity("CIRCLE", {{"40", "1"}})), {});
    ASSERT_EQ(desk.Plot(), "");
    // Taken before the second pass, because the log goes on growing: a plot neither clears the
    // canvas nor leaves out what is already there, and it reads the drawing again from its start.
    const std::string once = desk.canvas.Log();
    ASSERT_EQ(desk.Plot(), "");
    EXPECT_EQ(desk.canvas.Log(), once + once);
}

TEST(cmdPLOT_Click, LeavesTheViewAsReadFromTheBoxes) {
    // An empty section, so that only the boxes matter. The three texts cover a decimal comma, a
    // sign and an exponent, and their values are exact in single precision, which allows the plain
    // equality checks below.
    PlotDesk desk(Drawing(""), {"2,5", "-1", "1e3"});
    ASSERT_EQ(desk.Plot(), "");
    EXPECT_EQ(desk.state.DisplayScale, 2.5f);
    EXPECT_EQ(desk.state.MinX, -1.0f);
    EXPECT_EQ(desk.state.MinY, 1000.0f);
}

// The pass stops after the reader's message box: what it drew before stays, and it fails.
TEST(cmdPLOT_Click, TheReadersMessageStopsThePass) {
    PlotDesk desk(Drawing(Entity("POINT", {})) + "999\r\n", {});
    EXPECT_EQ(desk.Plot(),
              "the file ends after the group code at line 11, without its value: an ASCII DXF "
              "file with CR/LF line ends is needed");
    EXPECT_EQ(desk.canvas.Log(), "line 50 4762 50 4762\n");
    EXPECT_EQ(desk.window.messages, std::vector<std::string>{std::string(kFileErrorMessage)});
    // An empty BackColour is the default colour, so the button must be neither yellow nor green
    // after the failure.
    EXPECT_EQ(desk.window.GetBackColour(Button::cmdPLOT), BackColour());
}

// A failing plot must not end the program: it stops, closes its input, returns its button to
// the default colour and says what went wrong; what it drew before stays.
TEST(cmdPLOT_Click, AFailureStopsThePassAndIsReported) {
    struct Failing {
        const char* name;
        std::string dxf;  // empty: the file is gone
        View view;
        std::string reason;
        std::string log;
        // Without the final status entry, which repeats the reason and is added in the loop.
        std::vector<std::string> trace;
    };
    // For failures met once the pass is under way. The bad scale box has a shorter trace of its
    // own, because the boxes are read before the button turns yellow and events are handled.
    const std::vector<std::string> stopped = {"colour cmdPLOT yellow", "events",
                                              "colour cmdPLOT default"};
    const Failing cases[] = {
        {"the drawing is gone",
         "",
         {},
         "cannot open \"drawing.dxf\": No such file or directory",
         "",
         stopped},
        {"a mapped value beyond single precision",
         Drawing(Entity("POINT", {}) + Entity("LINE", {{"11", "1E39"}}) + Entity("POINT", {})),
         {},
         "canvas x 1e+39 is beyond single precision near line 11",
         "line 50 4762 50 4762\n",
         stopped},
        {"a group code that is not a number",
         Drawing(Entity("POINT", {}) + Entity("CIRCLE", {{"4O", "1"}})),
         {},
         "group code \"4O\" at line 9 is not a number",
         "line 50 4762 50 4762\n",
         stopped},
        {"a number beyond the double range",
         Drawing(Entity("TEXT", {{"10", "1e999"}})),
         {},
         "the number \"1e999\" is too large near line 7",
         "",
         stopped},
        {"a scale box beyond single precision",
         Drawing(Entity("POINT", {})),
         {"1E39"},
         "the display scale 1e+39 is beyond single precision",
         "",
         {"colour cmdPLOT default"}},
    };
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.name);
        PlotDesk desk(c.dxf, c.view);
        // Removes the entry altogether, since an empty file under that name would still be there
        // to open.
        if (c.dxf.empty()) desk.files.inputs.clear();
        // A value that no box in the table holds, so that a view changed by a failed reading of
        // the boxes can be told from one left alone.
        desk.state.DisplayScale = 7;
        EXPECT_EQ(desk.Plot(), c.reason);
        EXPECT_EQ(desk.canvas.Log(), c.log);
        auto trace = c.trace;
        // The status comes after the colour has gone back to default; the comparison fixes that
        // order.
        trace.push_back("status plot failed: " + c.reason);
        EXPECT_EQ(desk.window.trace, trace);
        // Compared as std::string, because two const char* would compare addresses. It singles out
        // the 1E39 case; in the others the boxes are read successfully before the failure, so 7
        // need not survive.
        if (c.view.scale != std::string("1")) {
            EXPECT_EQ(desk.state.DisplayScale, 7) << "a bad box changes no view value";
        }
    }
}

TEST(PlotPass, ASucceedingPassTakesAwayTheReportOfAFailedOne) {
    testing::Desk desk;
    ASSERT_EQ(desk.Open(Drawing(Entity("POINT", {}))), "");
    ASSERT_TRUE(desk.Plot().empty());
    // A successful plot leaves a caption that is not a failure report as it was, here the one set
    // by Open.
    EXPECT_EQ(desk.window.captions[Label::LabelMessage], "DXF file analysis done");

    // Above the largest single, about 3.4E38, so the plot fails on reading the box.
    desk.window.texts[TextBox::TextScaling] = "1E39";
    ASSERT_FALSE(desk.Plot().empty());
    EXPECT_EQ(desk.window.captions[Label::LabelMessage].rfind("plot failed: ", 0), 0u);

    desk.window.texts[TextBox::TextScaling] = "1";
    ASSERT_TRUE(desk.Faces().empty());
    // The report came from the plot and is cleared by the faces pass, so clearing does not depend
    // on the same command running again. The caption becomes empty; the text from Open does not
    // come back.
    EXPECT_EQ(desk.window.captions[Label::LabelMessage], "");
}

}  // namespace
}  // namespace orvalia
