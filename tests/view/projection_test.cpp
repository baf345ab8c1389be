/*
 * Checks how 3D edges and faces become canvas lines, by comparing the text log of a recording
 * canvas with exact expected strings. One test feeds coordinates straight to PlotEdgeProjections;
 * the others run the face pass through a desk, from DXF text and a scale box to logged lines,
 * window trace and returned message. An edge gives three lines in a fixed order: X against Y, Z
 * against Y to the right of it, and X against Z above. State lives in the desk, so log, trace and
 * minima carry over between passes on one desk.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "dxf/reading.h"
#include "support/test_support.h"
#include "view/projection_pass.h"

namespace orvalia {
namespace {

using testing::Drawing;
using testing::Entity;
using testing::Groups;
using testing::Pairs;

// On the 900 by 800 canvas a coordinate maps to (value - minimum) * scale / 2. The XY view starts
// at (0, 750), the ZY view at (450, 750) and the XZ view at (0, 350), with canvas y falling as the
// value grows. With scale 1 and minima 10, 20, 30, the point (12, 24, 36) has offsets 1, 2, 3 and
// lands on (1, 748), (453, 748) and (1, 347).
TEST(PlotEdgeProjections, DrawsTheEdgeInTheThreeViewsAtHalfScale) {
    struct Case {
        const char* name;
        float scale, minX, minY, minZ;
        double a[3], b[3];
        std::string log;
    };
    // In the last case 1000000.3 - 1e6 halved is 0.15, logged as its nearest float. Rounding the
    // coordinate to float first would give 1000000.3125 and so 0.15625.
    const Case cases[] = {
        {"along X",
         2,
         0,
         0,
         0,
         {10, 20, 30},
         {40, 20, 30},
         "line 10 730 40 730\nline 480 730 480 730\nline 10 320 40 320\n"},
        {"along Z",
         2,
         0,
         0,
         0,
         {10, 20, 30},
         {10, 20, 60},
         "line 10 730 10 730\nline 480 730 510 730\nline 10 320 10 290\n"},
        {"the minima shift every view; no horizontal margin",
         1,
         10,
         20,
         30,
         {10, 20, 30},
         {12, 24, 36},
         "line 0 750 1 748\nline 450 750 453 748\nline 0 350 1 347\n"},
        {"corners below the minima go into the neighbouring view",
         2,
         0,
         0,
         0,
         {-10, -10, -10},
         {0, 0, 0},
         "line -10 760 0 750\nline 440 760 450 750\nline -10 360 0 350\n"},
        {"worked out in double precision, rounded at the hand-over",
         1,
         1e6f,
         0,
         0,
         {1000000.3, 0, 0},
         {1e6, 0, 0},
         "line 0.150000006 750 0 750\nline 450 750 450 750\nline 0.150000006 350 0 350\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Main state;
        state.DisplayScale = c.scale;
        state.MinX = c.minX;
        state.MinY = c.minY;
        state.MinZ = c.minZ;
        testing::FakeWindow window;
        RecordingCanvas canvas(900, 800);
        // The coordinates are passed as arguments, so an empty source is enough to complete the
        // Pass.
        GroupReader input(MemorySource(""));
        Pass pass{state, window, canvas, input};
        PlotEdgeProjections(pass, c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]);
        EXPECT_EQ(canvas.Log(), c.log);
    }
}

// Declared ahead because Triangle() calls it before its definition; the default argument may
// appear only once, so it stands here.
Groups Face(Groups more = {});

// A desk for the projection pass: the drawing is not opened, the minima are set as an analysis
// or an earlier pass would have left them, and the scale box holds `scale`.
struct FaceDesk : testing::Desk {
    FaceDesk(const std::string& dxf, const char* scale) : Desk(900, 800) {
        files.inputs["drawing.dxf"] = dxf;
        window.SetCaption(Label::LabelFileName, "drawing.dxf");
        window.SetText(TextBox::TextScaling, scale);
    }
};

Groups Triangle() {
    Groups g = Face();
    // The first nine groups are corners 1 to 3, so the cut removes codes 13, 23 and 33. It depends
    // on Face() listing its groups corner by corner.
    g.resize(9);
    return g;
}

Groups Face(Groups more) {
    Groups g = {{"10", "0"},  {"20", "0"},  {"30", "0"},  {"11", "10"}, {"21", "0"},  {"31", "0"},
                {"12", "10"}, {"22", "10"}, {"32", "10"}, {"13", "0"},  {"23", "10"}, {"33", "10"}};
    // Extra groups go after corner 4, so a case can decide which coordinate is read last.
    g.insert(g.end(), more.begin(), more.end());
    return g;
}

// The face of Face() at scale 2: 1 (0,0,0), 2 (10,0,0), 3 (10,10,10), 4 (0,10,10).
const std::string kEdge12 = "line 0 750 10 750\nline 450 750 450 750\nline 0 350 10 350\n";
// At scale 2 one drawing unit is one canvas unit. Corner 3 has Z 10, hence 450 + 10 = 460 in the
// second view.
const std::string kEdge23 = "line 10 750 10 740\nline 450 750 460 740\nline 10 350 10 340\n";
const std::string kEdge34 = "line 10 740 0 740\nline 460 740 460 740\nline 10 340 0 340\n";
const std::string kEdge41 = "line 0 740 0 750\nline 460 740 450 750\nline 0 340 0 350\n";
const std::string kEdge31 = "line 10 740 0 750\nline 460 740 450 750\nline 10 340 0 350\n";

// The last corner coordinate read decides the shape: a corner 4 Z group gives edges 1-2, 2-3, 3-4,
// 4-1, while an earlier corner's group gives 1-2, 2-3, 3-1. Corners without groups stay at the
// origin, and a face is drawn only once a following 0 group closes it.
TEST(cmd3DFACE_Click, DrawsEveryFaceInThreeViews) {
    struct Case {
        const char* name;
        std::string dxf;
        const char* scale;
        std::string log;
    };
    // Opens the section without ending it, so that a case can choose what follows the face, or let
    // the file stop there.
    const std::string section = Pairs({{"0", "SECTION"}, {"2", "ENTITIES"}});
    const Case cases[] = {
        {"a face with four corners: four edges, twelve lines", Drawing(Entity("3DFACE", Face())),
         "2", kEdge12 + kEdge23 + kEdge34 + kEdge41},
        {"a face without corner 4: three edges, nine lines", Drawing(Entity("3DFACE", Triangle())),
         "2", kEdge12 + kEdge23 + kEdge31},
        {"corner 4 followed by a group of another corner: the triangle 1-2-3",
         Drawing(Entity("3DFACE", Face({{"31", "0"}}))), "2", kEdge12 + kEdge23 + kEdge31},
        {"a corner 4 Z group read last makes four edges",
         Drawing(Entity("3DFACE", Face({{"22", "10"}, {"33", "10"}, {"70", "1"}}))), "2,0",
         kEdge12 + kEdge23 + kEdge34 + kEdge41},
        {"3DFACE under another code starts a face there",
         Drawing(Entity("LINE", {{"8", "3DFACE"}, {"10", "2"}, {"20", "2"}, {"30", "2"}})), "2",
         "line 2 748 0 750\nline 452 748 450 750\nline 2 348 0 350\n"
         "line 0 750 0 750\nline 450 750 450 750\nline 0 350 0 350\n"
         "line 0 750 2 748\nline 450 750 452 748\nline 0 350 2 348\n"},
        {"other entities are passed over",
         Drawing(Entity("LINE", {{"11", "5"}}) + Entity("POINT", {}) +
                 Entity("CIRCLE", {{"40", "1"}}) + Entity("TEXT", {{"1", "A"}}) +
                 Entity("3dface", Face())),
         "2", ""},
        {"a face after ENDSEC is still drawn",
         section + Pairs({{"0", "ENDSEC"}}) + Entity("3DFACE", Face()) + Pairs({{"0", "EOF"}}), "2",
         kEdge12 + kEdge23 + kEdge34 + kEdge41},
        {"a face closed by the last pair of the file is still drawn",
         section + Entity("3DFACE", Face()) + Pairs({{"0", "EOF"}}), "2",
         kEdge12 + kEdge23 + kEdge34 + kEdge41},
        {"a face cut off by the end of the file is not", section + Entity("3DFACE", Face()), "2",
         ""},
        {"a scale box that is no number collapses every edge into three points",
         Drawing(Entity("3DFACE", Triangle())), "DisplayScale",
         "line 0 750 0 750\nline 450 750 450 750\nline 0 350 0 350\n"
         "line 0 750 0 750\nline 450 750 450 750\nline 0 350 0 350\n"
         "line 0 750 0 750\nline 450 750 450 750\nline 0 350 0 350\n"},
        {"no ENTITIES value: nothing", Pairs({{"0", "SECTION"}, {"0", "3DFACE"}, {"0", "EOF"}}),
         "2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case keeps log and trace from accumulating.
        FaceDesk desk(c.dxf, c.scale);
        EXPECT_EQ(desk.Faces(), "");
        EXPECT_EQ(desk.canvas.Log(), c.log);
        // Expected even where nothing is drawn: a pass that finds no complete face still ends in
        // green.
        EXPECT_EQ(desk.window.trace, (std::vector<std::string>{"colour cmd3DFACE yellow", "events",
                                                               "colour cmd3DFACE green"}));
    }
}

TEST(cmd3DFACE_Click, TakesTheScaleFromItsBoxAndTheMinimaAsTheyStand) {
    testing::Desk desk(900, 800);
    ASSERT_EQ(
        desk.Open(Drawing(Entity(
            "3DFACE",
            {{"10", "1"}, {"20", "2"}, {"30", "3"}, {"11", "11"}, {"21", "2"}, {"31", "3"}}))),
        "");
    // Corners absent from the file do not pull the minima down to 0.
    ASSERT_EQ(desk.state.MinX, 1);
    ASSERT_EQ(desk.state.MinZ, 3);
    desk.window.SetText(TextBox::TextScaling, "2,5");
    desk.window.SetText(TextBox::TextMinX, "0");
    desk.window.SetText(TextBox::TextMinY, "0");

    // The edited origin boxes mean nothing to this pass...
    ASSERT_EQ(desk.Faces(), "");
    EXPECT_EQ(desk.state.DisplayScale, 2.5f);
    const std::string fromAnalysis = desk.canvas.Log();
    // Corner 1 lies on the minima, and corner 2 ends at (11 - 1) * 2.5 / 2 = 12.5.
    EXPECT_EQ(fromAnalysis.substr(0, fromAnalysis.find('\n')), "line 0 750 12.5 750");

    // ...until a plot has taken them.
    ASSERT_EQ(desk.Plot(), "");
    // Emptied so that the first line read below comes from the face pass.
    desk.canvas.ForgetLog();
    ASSERT_EQ(desk.Faces(), "");
    const std::string afterPlot = desk.canvas.Log();
    // With X and Y minima now 0, the factor 1.25 gives 1 * 1.25, 750 - 2 * 1.25 and 11 * 1.25.
    EXPECT_EQ(afterPlot.substr(0, afterPlot.find('\n')), "line 1.25 747.5 13.75 747.5");

    // The same pass again draws the same lines again.
    ASSERT_EQ(desk.Faces(), "");
    EXPECT_EQ(desk.canvas.Log(), afterPlot + afterPlot);
}

TEST(cmd3DFACE_Click, AFailureStopsThePassAndIsReported) {
    // The second face has only a corner 4 Z, so it gets four edges. That Z becomes 1E39 * 1E10 / 2
    // = 5e48, which fits a double but not a float, and it is first needed as the x of the ZY line
    // of edge 3-4.
    FaceDesk desk(Drawing(Entity("3DFACE", Face()) + Entity("3DFACE", {{"33", "1E39"}})), "1E10");
    const std::string reason = "canvas x 5e+48 is beyond single precision near line 35";
    EXPECT_EQ(desk.Faces(), reason);
    // On failure the button goes back to its default colour instead of green, and the status
    // repeats the returned reason.
    EXPECT_EQ(desk.window.trace, (std::vector<std::string>{"colour cmd3DFACE yellow", "events",
                                                           "colour cmd3DFACE default",
                                                           "status 3DFACE failed: " + reason}));
    // The first face, and of the second the edges up to the XY line of edge 3-4.
    const std::string& log = desk.canvas.Log();
    EXPECT_EQ(log.substr(0, log.find('\n')), "line 0 750 4.9999999e+10 750");
    // Lines drawn before the failure stay on the canvas: twelve of the first face, three each for
    // edges 1-2 and 2-3, and one for 3-4.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 12 + 3 + 3 + 1);
}

}  // namespace
}  // namespace orvalia
