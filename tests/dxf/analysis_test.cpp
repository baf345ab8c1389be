/*
 * Checks how a DXF drawing is opened and analysed: the extents, layer list, notices and display
 * scale that result, the order of window updates on the way, and the state left after a failure.
 * Most tests build DXF text with the support helpers, store it in an in-memory file system and run
 * OpenDrawing on it against a fake window, then read back text boxes, buttons, messages and a
 * shared trace of window calls. The last tests call FitDisplayScale and DisplayValue directly to
 * pin down rounding, limits and number format. Expected scales all rest on the canvas size less
 * 100 units on each axis, divided by the drawing's extent.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

#include "commands/commands.h"
#include "dxf/analysis.h"
#include "dxf/display.h"
#include "dxf/reading.h"
#include "dxf/single.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

using testing::Drawing;
using testing::Pairs;

using testing::Entity;
using testing::Groups;

std::string Line(double x1, double y1, double x2, double y2, const std::string& layer = "0") {
    auto text = [](double v) { return ShortNumber(v); };
    return Entity(
        "LINE",
        {{"8", layer}, {"10", text(x1)}, {"20", text(y1)}, {"11", text(x2)}, {"21", text(y2)}});
}

// A window that also writes the message boxes and, at each event processing, the state of the
// buttons the Open command disables into the trace, so that the order of it all can be checked.
class WatchingWindow : public testing::FakeWindow {
  public:
    void ShowMessage(std::string_view text) override {
        // The base class call keeps the messages list filled, which other checks compare in full.
        FakeWindow::ShowMessage(text);
        // Only the text before the first CR goes into the trace, so a layer list message appears
        // as its heading alone. Without a CR, find gives npos and substr keeps the whole text.
        trace.push_back("message " + std::string(text.substr(0, text.find('\r'))));
    }
    void ProcessPendingEvents() override {
        // The state is read at the moment events are processed, not at the end, because the
        // buttons are enabled again by the time a successful Open returns.
        auto state = [&](Button b) { return enabled.at(b) ? "on" : "off"; };
        trace.push_back(std::string("events: open ") + state(Button::cmdOpen) + ", plot " +
                        state(Button::cmdPLOT) + ", iso " + state(Button::CmdGCode));
    }
};

// A complete set of fakes for one run of the Open command. Members are initialised in the order
// they are declared, so session has to stay below the four objects it is built from.
struct OpenDesk {
    Main state;
    WatchingWindow window;
    // With 100 units taken off each axis, 7112 by 4712 remain for the drawing. A 100 by 50 drawing
    // thus gets the smaller of 7112/100 = 71.12 and 4712/50 = 94.24.
    RecordingCanvas canvas{7212, 4812};
    testing::MemoryFiles files;
    Session session{state, window, canvas, files};

    // Returns the failure reason, or an empty string on success. Each call replaces the content
    // under the same file name, so a second Open on one desk tests what the first one left behind.
    std::string Open(const std::string& dxf, Findings* findings = nullptr) {
        files.inputs["drawing.dxf"] = dxf;
        return OpenDrawing(session, "drawing.dxf", findings);
    }
    // The order matches the boxes field of the test cases, which are compared as whole arrays. The
    // values are copies, so a result kept from before another Open stays unchanged.
    std::array<std::string, 5> Boxes() const {
        return {window.texts.at(TextBox::TextScaling), window.texts.at(TextBox::TextMinX),
                window.texts.at(TextBox::TextMinY), window.texts.at(TextBox::TextMaxX),
                window.texts.at(TextBox::TextMaxY)};
    }
};

// ---------------------------------------------------------------------------------------------
// What the analysis finds

TEST(AnalyseDrawing, ExtentsLayersNoticesAndTheFittedScale) {
    struct Case {
        const char* name;
        std::string entities;
        std::array<std::string, 5> boxes;  // TextScaling, TextMinX, TextMinY, TextMaxX, TextMaxY
        std::vector<std::string> messages;
        bool faces;
    };
    // The notice texts are written out here, while the trace test further down uses the constants.
    // A change of wording in the constants therefore fails this test.
    const std::string blocks = "DXF-File contains blocks - not full supported!";
    const std::string faces =
        "Found 3DFace data - will be plotted only on XY-projection, or use 3DFACE to plot "
        "projections on XY, XZ and YZ planes";
    // Scales above 10 are rounded to the nearest whole number. In the arc case the centre lies
    // inside the line's extents, so 4712/20 = 235.6 gives 236; counting the radius of 100 would
    // widen the extents. In the text and point case X runs from -2.5 to 7.5, and 7112/10 = 711.2
    // gives 711, as Y would allow 2356. A layer message is expected only when the list has more
    // than one name.
    const Case cases[] = {
        {"one line: 71.12 rounds to 71",
         Line(0, 0, 100, 50),
         {"71", "0", "0", "100", "50"},
         {},
         false},
        {"a scale of 10 or less keeps its fraction",
         Line(0, 0, 1000, 500),
         {"7.112", "0", "0", "1000", "500"},
         {},
         false},
        {"layers 0, WALLS, 0",
         Line(0, 0, 100, 50, "0") + Line(0, 0, 1, 1, "WALLS") + Line(0, 0, 1, 1, "0"),
         {"71", "0", "0", "100", "50"},
         {"2 layer names found: \r\n0\r\nWALLS\r\n"},
         false},
        {"layer 1 after 10 is taken as known",
         Line(0, 0, 100, 50, "10") + Line(0, 0, 1, 1, "1"),
         {"71", "0", "0", "100", "50"},
         {},
         false},
        {"layer 10 after 1 is new",
         Line(0, 0, 100, 50, "1") + Line(0, 0, 1, 1, "10"),
         {"71", "0", "0", "100", "50"},
         {"2 layer names found: \r\n1\r\n10\r\n"},
         false},
        {"a layer A,B is listed as A.B",
         Line(0, 0, 100, 50, "A,B") + Line(0, 0, 1, 1, "C"),
         {"71", "0", "0", "100", "50"},
         {"2 layer names found: \r\nA.B\r\nC\r\n"},
         false},
        {"circles count nothing, not even their layers",
         Entity("CIRCLE", {{"8", "A"}, {"10", "5"}, {"20", "6"}, {"40", "2"}}) +
             Entity("CIRCLE", {{"8", "B"}, {"10", "50"}, {"20", "60"}, {"40", "2"}}),
         {"1", "0", "0", "0", "0"},
         {},
         false},
        {"of a polyline only the vertices count",
         Entity("POLYLINE", {{"8", "P"}, {"66", "1"}, {"10", "500"}, {"20", "500"}}) +
             Entity("VERTEX", {{"8", "V"}, {"10", "1"}, {"20", "2"}}) +
             Entity("VERTEX", {{"8", "V"}, {"10", "3"}, {"20", "4"}}) +
             Entity("SEQEND", {{"8", "S"}}),
         {"2356", "1", "2", "3", "4"},
         {},
         false},
        {"of an arc only the centre counts",
         Entity("ARC", {{"10", "10"}, {"20", "10"}, {"40", "100"}, {"50", "0"}, {"51", "90"}}) +
             Line(0, 0, 20, 20),
         {"236", "0", "0", "20", "20"},
         {},
         false},
        {"text and point count, values with a decimal comma too",
         Entity("TEXT", {{"10", "-2,5"}, {"20", "1"}, {"1", "A"}}) +
             Entity("POINT", {{"10", "7,5"}, {"20", "-1"}}),
         {"711", "-2.5", "-1", "7.5", "1"},
         {},
         false},
        {"blocks, then faces",
         Entity("INSERT", {{"8", "0"}, {"10", "900"}, {"20", "900"}}) +
             Entity("3DFACE", {{"8", "0"},
                               {"10", "0"},
                               {"20", "0"},
                               {"11", "100"},
                               {"21", "0"},
                               {"12", "100"},
                               {"22", "50"},
                               {"13", "0"},
                               {"23", "50"}}),
         {"71", "0", "0", "100", "50"},
         {blocks, faces},
         true},
        // Extents of zero on one axis: the other decides alone; on both, the scale is 1.
        {"a horizontal line", Line(0, 5, 100, 5), {"71", "0", "5", "100", "5"}, {}, false},
        {"a vertical line", Line(5, 0, 5, 10), {"471", "5", "0", "5", "10"}, {}, false},
        {"a single point", Line(3, 4, 3, 4), {"1", "3", "4", "3", "4"}, {}, false},
        {"no entities", "", {"1", "0", "0", "0", "0"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case keeps extents, messages and button states from leaking into the
        // next one.
        OpenDesk desk;
        ASSERT_EQ(desk.Open(Drawing(c.entities)), "");
        EXPECT_EQ(desk.Boxes(), c.boxes);
        EXPECT_EQ(desk.window.messages, c.messages);
        EXPECT_EQ(desk.window.enabled.at(Button::cmd3DFACE), c.faces);
    }
}

// The corners are chosen so that skipping one of the last three shows: corner 2 gives the smallest
// X, -4; corner 3 the smallest Y, -8, and the largest Z, 9; corner 4 the largest X and Y, 10 and
// 11, and the smallest Z, -12. The face has no layer group, hence the empty layer list.
TEST(AnalyseDrawing, CountsTheZExtentsAndEveryCornerOfAFace) {
    OpenDesk desk;
    Findings findings;
    ASSERT_EQ(desk.Open(Drawing(Entity("3DFACE", {{"10", "1"},
                                                  {"20", "2"},
                                                  {"30", "3"},
                                                  {"11", "-4"},
                                                  {"21", "5"},
                                                  {"31", "-6"},
                                                  {"12", "7"},
                                                  {"22", "-8"},
                                                  {"32", "9"},
                                                  {"13", "10"},
                                                  {"23", "11"},
                                                  {"33", "-12"}})),
                        &findings),
              "");
    const Main& s = desk.state;
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ((std::array<float, 6>{s.MinX, s.MaxX, s.MinY, s.MaxY, s.MinZ, s.MaxZ}),
              (std::array<float, 6>{-4, 10, -8, 11, -12, 9}));
    EXPECT_TRUE(findings.hasFaces);
    EXPECT_FALSE(findings.hasBlocks);
    EXPECT_EQ(findings.layerList, "");
}

TEST(AnalyseDrawing, CountsNothingBeforeTheEntitiesSection) {
    OpenDesk desk;
    // The header variable uses group codes 10 and 20, the same as entity coordinates. If they were
    // counted, both maxima would become 999 and the scale would drop to about 4.7.
    const std::string header =
        Pairs({{"0", "SECTION"}, {"2", "HEADER"}, {"9", "$EXTMAX"}, {"10", "999"}, {"20", "999"}});
    ASSERT_EQ(desk.Open(header + Pairs({{"0", "ENDSEC"}}) + Drawing(Line(0, 0, 100, 50))), "");
    EXPECT_EQ(desk.Boxes(), (std::array<std::string, 5>{"71", "0", "0", "100", "50"}));
}

// Both files go through the same desk, since the point is that the second analysis turns off a
// button the first one turned on.
TEST(AnalyseDrawing, AFileWithoutFacesDisablesThe3DFaceButtonAgain) {
    OpenDesk desk;
    ASSERT_EQ(desk.Open(Drawing(Entity("3DFACE", {{"10", "0"}, {"20", "0"}, {"11", "10"}}))), "");
    EXPECT_TRUE(desk.window.enabled.at(Button::cmd3DFACE));
    ASSERT_EQ(desk.Open(Drawing(Line(0, 0, 100, 50))), "");
    EXPECT_FALSE(desk.window.enabled.at(Button::cmd3DFACE));
}

// The comma in the first name becomes a dot, and the second name, A, is taken as known because the
// text A.B already contains it. One entry remains, ended by CR/LF.
TEST(AnalyseDrawing, TheFindingsHoldTheLayerListAsShown) {
    OpenDesk desk;
    Findings findings;
    ASSERT_EQ(desk.Open(Drawing(Line(0, 0, 1, 1, "A,B") + Line(0, 0, 1, 1, "A")), &findings), "");
    EXPECT_EQ(findings.layerList, "A.B\r\n");
}

// X spans 999.5, so the scale is 7112/999.5 = 7.115558; Y spans 501.25 and would allow about 9.4.
// Being below 10 the scale keeps its fraction, which puts the decimal comma to the test in the
// scale box as well.
TEST(AnalyseDrawing, TextBoxesFollowTheUsersDecimalSeparator) {
    OpenDesk desk;
    desk.window.decimal = ',';
    ASSERT_EQ(desk.Open(Drawing(Line(0.5, -1.25, 1000, 500))), "");
    EXPECT_EQ(desk.Boxes(),
              (std::array<std::string, 5>{"7,115558", "0,5", "-1,25", "1000", "500"}));
}

// ---------------------------------------------------------------------------------------------
// The Open command around it

TEST(OpenDrawing, StatusButtonsAndMessagesComeInTheirOrder) {
    OpenDesk desk;
    ASSERT_EQ(
        desk.Open(Drawing(Entity("INSERT", {{"10", "1"}}) + Line(0, 0, 1, 1, "A") +
                          Line(0, 0, 100, 50, "B") + Entity("3DFACE", {{"10", "0"}, {"11", "1"}}))),
        "");
    // The three buttons are already off when pending events are processed, so an event handled
    // there finds them disabled. The notices follow the analysis in a fixed order, layers, blocks,
    // faces, and the final status comes after the last message box.
    EXPECT_EQ(desk.window.trace, (std::vector<std::string>{
                                     "colour CmdGCode default",
                                     "colour cmdPLOT default",
                                     "colour cmd3DFACE default",
                                     "status Analysing DXF file - please wait",
                                     "events: open off, plot off, iso off",
                                     "message 2 layer names found: ",
                                     "message " + std::string(kBlocksNotice),
                                     "message " + std::string(kFacesNotice),
                                     "status DXF file analysis done",
                                 }));
    for (Button b : {Button::cmdOpen, Button::cmdPLOT, Button::CmdGCode, Button::cmd3DFACE}) {
        EXPECT_TRUE(desk.window.enabled.at(b));
    }
    EXPECT_EQ(desk.window.Caption(Label::LabelFileName), "drawing.dxf");
}

// Plotting is needed to turn the button green first, so this test uses the shared Desk with its
// Plot call. The maximum X of 10 shows that the second file really replaced the first.
TEST(OpenDrawing, AnotherFileReturnsThePassButtonsToTheDefaultColour) {
    testing::Desk desk;
    ASSERT_EQ(desk.Open(Drawing(Line(0, 0, 100, 50))), "");
    ASSERT_EQ(desk.Plot(), "");
    EXPECT_EQ(desk.window.GetBackColour(Button::cmdPLOT), kGreen);
    ASSERT_EQ(desk.Open(Drawing(Line(0, 0, 10, 5))), "");
    EXPECT_EQ(desk.window.GetBackColour(Button::cmdPLOT), BackColour());
    EXPECT_EQ(desk.window.texts.at(TextBox::TextMaxX), "10");
}

TEST(OpenDrawing, AFailedAnalysisReportsFileErrorAndLeavesTheViewAsItWas) {
    struct Case {
        const char* name;
        std::string dxf;
        std::string reason;
        std::vector<std::string> messages;
    };
    const std::string readerMessage(kFileErrorMessage);
    const Case cases[] = {
        {"an empty file", "", "the file is empty", {}},
        {"a group code that is not a number",
         Drawing(Pairs({{"0", "LINE"}, {"x1", "5"}})),
         "group code \"x1\" at line 7 is not a number",
         {}},
        {"an empty line after EOF",
         Drawing(Line(0, 0, 100, 50)) + "\r\n",
         "the file ends after the group code at line 21, without its value: an ASCII DXF file "
         "with CR/LF line ends is needed",
         {readerMessage}},
        {"an LF-only file",
         "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n5\n0\nENDSEC\n0\nEOF\n",
         "the file ends after the group code at line 1, without its value: an ASCII DXF file "
         "with CR/LF line ends is needed",
         {readerMessage}},
        {"a CR/LF file cut after a code line",
         Pairs({{"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "LINE"}}) + "10\r\n",
         "the file ends after the group code at line 7, without its value: an ASCII DXF file "
         "with CR/LF line ends is needed",
         {readerMessage}},
        {"a value beyond single precision",
         Drawing(Line(0, 0, 100, 50) + Entity("POINT", {{"10", "1E39"}})),
         "the value 1e+39 at line 20 is beyond single precision",
         {}},
        {"a first value beyond single precision",
         Drawing(Entity("POINT", {{"30", "-4e38"}})),
         "the value -4e+38 at line 8 is beyond single precision",
         {}},
        {"a value beyond the double range",
         Drawing(Entity("POINT", {{"20", "1E400"}})),
         "the number \"1E400\" is too large at line 8",
         {}},
        {"a drawing too small for a 16-bit scale",
         Drawing(Line(0, 0, 0.2, 0.1)),
         "the display scale 35560 is too large: the drawing is too small to fit the canvas",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDesk desk;
        // A good file with a face is opened first, so that there are known box values to preserve
        // and the 3DFACE button is on before the failure.
        ASSERT_EQ(desk.Open(Drawing(Entity("3DFACE", {{"10", "0"}, {"20", "0"}, {"11", "10"}}))),
                  "");
        const auto before = desk.Boxes();
        // Entries from the good file are dropped, leaving only what the failing Open produces.
        desk.window.trace.clear();
        desk.window.messages.clear();

        EXPECT_EQ(desk.Open(c.dxf), c.reason);
        EXPECT_EQ(desk.window.messages, c.messages);
        EXPECT_EQ(desk.window.trace.back(), "status file error");
        // The check for expected messages also guards the index: a message entry and the final
        // status make at least two trace entries.
        if (!c.messages.empty()) {
            // The reader's message box comes before the final status text.
            EXPECT_EQ(desk.window.trace.end()[-2], "message File Error: ");
        }
        EXPECT_EQ(desk.Boxes(), before);
        // After a failure another file can be opened at once, but plotting and G-code stay
        // disabled even though the earlier file had opened well.
        EXPECT_TRUE(desk.window.enabled.at(Button::cmdOpen));
        EXPECT_FALSE(desk.window.enabled.at(Button::cmdPLOT));
        EXPECT_FALSE(desk.window.enabled.at(Button::CmdGCode));
        EXPECT_TRUE(desk.window.enabled.at(Button::cmd3DFACE)) << "keeps its previous state";
    }
}

// No input is stored under this name, so the failure comes from opening the file, before any
// content is read. It still has to end with the same status text and a usable Open button.
TEST(OpenDrawing, AFileThatCannotBeOpenedIsAFileError) {
    OpenDesk desk;
    EXPECT_EQ(OpenDrawing(desk.session, "gone.dxf"),
              "cannot open \"gone.dxf\": No such file or directory");
    EXPECT_EQ(desk.window.Caption(Label::LabelMessage), "file error");
    EXPECT_TRUE(desk.window.enabled.at(Button::cmdOpen));
}

// ---------------------------------------------------------------------------------------------
// FitDisplayScale

TEST(FitDisplayScale, RoundsLargeScalesToNearestInTheAnalysisAndDownInTheLayout) {
    struct Case {
        float extentX, extentY;  // from 0
        float width, height;
        std::optional<float> nearest;  // nullopt: the analysis fails
        float down;
    };
    // Each axis gives (size - 100) / extent, an axis without extent is left out, and the smaller
    // ratio wins. For 205 over 10 the ratio is 10.5, which rounds to the even 10, while 215 gives
    // 11.5 and rounds to 12; rounding down gives 10 and 11. Rounding to nearest fails from 32767.5
    // upwards, whereas rounding down has no 16-bit limit and returns 100000 in the last case.
    const Case cases[] = {
        {100, 50, 7212, 4812, 71, 71},                // 71.12
        {1000, 500, 7212, 4812, 7.112f, 7.112f},      // a fraction is kept up to 10
        {10, 0, 200, 4812, 10, 10},                   // exactly 10
        {10, 0, 205, 4812, 10, 10},                   // 10.5: ties to even
        {10, 0, 215, 4812, 12, 11},                   // 11.5
        {10, 0, 219, 4812, 12, 11},                   // 11.9
        {0, 10, 4812, 205, 10, 10},                   // Y alone decides just the same
        {1000, 10, 7212, 4812, 7.112f, 7.112f},       // the smaller ratio wins
        {0, 0, 7212, 4812, 1, 1},                     // no extent at all
        {1, 0, 32867.4f, 4812, 32767, 32767},         // 32767.398
        {1, 0, 32867.5f, 4812, std::nullopt, 32767},  // 32767.5 cannot be rounded as 16 bits
        {1, 1, 100100, 100100, std::nullopt, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShortNumber(c.extentX) + " x " + ShortNumber(c.extentY) + " on " +
                     ShortNumber(c.width) + " x " + ShortNumber(c.height));
        // Only the maxima are set below; the minima keep their initial value of 0, so each maximum
        // equals the extent.
        Main state;
        state.MaxX = c.extentX;
        state.MaxY = c.extentY;
        FitDisplayScale(state, c.width, c.height, ScaleRounding::Down);
        EXPECT_EQ(state.DisplayScale, c.down);
        // A value no fit can produce replaces the first result. Otherwise a second call that
        // stored nothing could pass on the scale left by the first, and the failure case could not
        // show that the scale is untouched.
        state.DisplayScale = -1;
        if (c.nearest) {
            FitDisplayScale(state, c.width, c.height, ScaleRounding::ToNearest);
            EXPECT_EQ(state.DisplayScale, *c.nearest);
        } else {
            EXPECT_THROW(FitDisplayScale(state, c.width, c.height, ScaleRounding::ToNearest),
                         Failure);
            EXPECT_EQ(state.DisplayScale, -1) << "a failed fit changes nothing";
        }
    }
}

// The extent is tiny but not zero, so it does not fall under the rule that no extent gives a scale
// of 1. Rounding down must then give a huge but finite number instead of infinity, while rounding
// to nearest reports the failure.
TEST(FitDisplayScale, TheLayoutNeverFailsOnAnExtentTooSmallForAnyScale) {
    Main state;
    state.MinX = 0;
    state.MaxX = 1e-44f;  // 7112 / 1e-44 is beyond single precision
    FitDisplayScale(state, 7212, 4812, ScaleRounding::Down);
    EXPECT_TRUE(std::isfinite(state.DisplayScale));
    EXPECT_GT(state.DisplayScale, 1e38f);
    EXPECT_THROW(FitDisplayScale(state, 7212, 4812, ScaleRounding::ToNearest), Failure);
}

// ---------------------------------------------------------------------------------------------
// DisplayValue

TEST(DisplayValue, SevenSignificantDigitsTrailingZerosDroppedExponentForExtremes) {
    struct Case {
        float value;
        char decimal;
        const char* shown;
    };
    // Plain notation lasts as long as seven digits can hold the whole part: 9999999 stays as it
    // is, but 12345678 becomes 1.234568E+07, rounded in the last digit. On the small side 0.0001
    // is still plain and 1e-5 is not. The exponent has a sign and at least two digits, negative
    // zero loses its sign, and the chosen separator also applies in front of an exponent.
    const Case cases[] = {
        {71, '.', "71"},
        {7.112f, '.', "7.112"},
        {71.12f, '.', "71.12"},
        {0.1f, '.', "0.1"},
        {-0.9822646f, '.', "-0.9822646"},
        {1234567, '.', "1234567"},
        {9999999, '.', "9999999"},
        {12345678, '.', "1.234568E+07"},
        {1e8f, '.', "1E+08"},
        {3.4e38f, '.', "3.4E+38"},
        {0.0001f, '.', "0.0001"},
        {1e-5f, '.', "1E-05"},
        {-1.5e-5f, '.', "-1.5E-05"},
        {0, '.', "0"},
        {-0.0f, '.', "0"},
        {12.5f, ',', "12,5"},
        {-1.5e-5f, ',', "-1,5E-05"},
        {100, ',', "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(DisplayValue(c.value, c.decimal), c.shown);
    }
}

}  // namespace
}  // namespace orvalia
