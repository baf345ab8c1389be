/*
 * Feeds small sets of paths to ProgramWriter and compares what comes out. Program takes the text
 * written through a memory sink, while Trace records the machine calls, so the order of moves can
 * be checked apart from number formatting. A writer takes its paths through Add and must then be
 * closed with Finish, after which its figures can be read. Other tests pin controller limits, unit
 * conversion and the messages of ProfileError, which names what a profile still lacks before it
 * can cut.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cam/machine/program_writer.h"
#include "cam/machine/recording_machine.h"
#include "platform/failure.h"
#include "platform/program_sink.h"
#include "support/test_support.h"

namespace orvalia::cam {
namespace {

using testing::Drawing;
using testing::Entity;

// Joins neighbouring points, so n points give n - 1 lines and fewer than two give none. The closed
// flag adds no closing line: a caller has to repeat the first point at the end, as the square in
// Fixture does.
Path Lines(std::vector<Point> points, bool closed, std::string layer = "0") {
    Path path;
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.segments.push_back(Segment::MakeLine(points[i - 1], points[i]));
    }
    path.closed = closed;
    path.layer = std::move(layer);
    return path;
}

// A circle as the model hands it on: two half arcs from its rightmost point.
Path Circle(Point c, double r) {
    Path path;
    // For the centre {50, 5} and radius 2.5 these are 52.5 and 47.5 in X, the two ends seen in the
    // golden programs. Both halves run counterclockwise, so the second ends exactly where the
    // first began.
    const Point right{c.x + r, c.y}, left{c.x - r, c.y};
    path.segments.push_back(Segment::MakeArc(right, left, c, true));
    path.segments.push_back(Segment::MakeArc(left, right, c, true));
    path.closed = true;
    path.layer = "0";
    return path;
}

// A small drawing of every kind of piece: an open line, a closed square, a circle, a clockwise
// quarter arc.
std::vector<Path> Fixture() {
    std::vector<Path> paths;
    paths.push_back(Lines({{0, 0}, {10, 5}}, false));
    paths.push_back(Lines({{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}}, true, "CUT"));
    paths.push_back(Circle({50, 5}, 2.5));
    Path quarter;
    // The false flag makes the arc clockwise, the only one in the fixture, and so the source of
    // the G2 blocks in the golden programs.
    quarter.segments.push_back(Segment::MakeArc({60, 10}, {70, 0}, {60, 0}, false));
    quarter.layer = "0";
    paths.push_back(quarter);
    return paths;
}

// Runs the full sequence of Add, Finish and Commit. When the writer throws, Commit is never
// reached and the exception goes on to the test. The paths are taken by value because they are
// moved into the writer; a caller that needs them again passes a copy.
std::string Program(const Profile& profile, std::vector<Path> paths,
                    ProgramFigures* figures = nullptr) {
    std::string text;
    std::unique_ptr<ProgramSink> sink = CreateProgramMemorySink(text);
    ProgramWriter writer(profile, *sink);
    for (Path& path : paths) writer.Add(std::move(path));
    writer.Finish();
    sink->Commit();
    if (figures) *figures = writer.Figures();
    return text;
}

// Same sequence as Program, but the writer drives a RecordingMachine directly, so there is no sink
// and nothing to commit.
std::string Trace(const Profile& profile, std::vector<Path> paths) {
    RecordingMachine machine;
    ProgramWriter writer(profile, machine);
    for (Path& path : paths) writer.Add(std::move(path));
    writer.Finish();
    return machine.trace;
}

// The iso profile on the cam road writes what the exact road writes for the same drawing.
TEST(ProgramWriter, IsoProfileWritesTheExactRoadsProgram) {
    const std::string dxf = Drawing(
        Entity("LINE", {{"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "5"}}) +
        Entity("CIRCLE", {{"10", "50"}, {"20", "5"}, {"40", "2.5"}}) +
        Entity("ARC", {{"10", "60"}, {"20", "0"}, {"40", "10"}, {"50", "0"}, {"51", "90"}}) +
        Entity("LINE", {{"10", "-1.25"}, {"20", "7.5"}, {"11", "-1.25"}, {"21", "-7.5"}}));
    testing::Desk desk;
    ASSERT_EQ(desk.Open(dxf), "");
    ASSERT_EQ(desk.Iso(), "");

    std::vector<Path> paths;
    paths.push_back(Lines({{0, 0}, {10, 5}}, false));
    paths.push_back(Circle({50, 5}, 2.5));
    Path arc;
    // The drawing's arc runs from 0 to 90 degrees about {60, 0} with radius 10, which gives a
    // start of {70, 0} and an end of {60, 10}, counterclockwise.
    arc.segments.push_back(Segment::MakeArc({70, 0}, {60, 10}, {60, 0}, true));
    paths.push_back(arc);
    paths.push_back(Lines({{-1.25, 7.5}, {-1.25, -7.5}}, false));
    EXPECT_EQ(Program(BuiltInProfile("iso"), std::move(paths)), desk.files.program);
}

TEST(ProgramWriter, MillTraceGoesDownInPassesAndUpBetweenPaths) {
    Profile mill = BuiltInProfile("linuxcnc-mill");
    mill.cut.feed = 600;
    mill.cut.depth = 1.5;
    // A depth of 1.5 in steps of 1 gives passes at -1 and -1.5: the last pass is cut short to land
    // on the depth. The open line has to lift and return to its start between passes, while the
    // closed path ends where it began and plunges again in place. No plunge feed is set, so
    // plunges run at half of 600.
    mill.cut.stepDown = 1;
    std::vector<Path> paths;
    paths.push_back(Lines({{0, 0}, {10, 5}}, false));
    paths.push_back(Lines({{20, 0}, {30, 0}, {30, 10}, {20, 0}}, true, "CUT"));
    EXPECT_EQ(Trace(mill, std::move(paths)),
              "begin\n"
              "traverse_z 5\n"
              "tool_on 10000\n"
              "comment layer 0\n"
              "traverse 0 0\n"
              "feed_rate 300\n"
              "feed_z -1\n"
              "feed_rate 600\n"
              "feed 10 5\n"
              "traverse_z 5\n"
              "traverse 0 0\n"
              "feed_rate 300\n"
              "feed_z -1.5\n"
              "feed_rate 600\n"
              "feed 10 5\n"
              "traverse_z 5\n"
              "comment layer CUT\n"
              "traverse 20 0\n"
              "feed_rate 300\n"
              "feed_z -1\n"
              "feed_rate 600\n"
              "feed 30 0\n"
              "feed 30 10\n"
              "feed 20 0\n"
              "feed_rate 300\n"
              "feed_z -1.5\n"
              "feed_rate 600\n"
              "feed 30 0\n"
              "feed 30 10\n"
              "feed 20 0\n"
              "traverse_z 5\n"
              "tool_off\n"
              "end\n");
}

// Neither profile moves in Z or needs a depth. The tool comes on only after the traverse to the
// start and goes off before the end, so travel is done with it off. Plasma adds a dwell between
// lighting the tool and the first cut.
TEST(ProgramWriter, LaserAndPlasmaTracesLightTheToolForEachCut) {
    Profile laser = BuiltInProfile("grbl-laser");
    laser.cut.feed = 1200;
    laser.cut.power = 800;
    Profile plasma = BuiltInProfile("grbl-plasma");
    plasma.cut.feed = 2000;
    plasma.cut.power = 1000;
    std::vector<Path> one;
    one.push_back(Circle({5, 5}, 2));
    EXPECT_EQ(Trace(laser, one),
              "begin\ncomment layer 0\ntraverse 7 5\ntool_on 800\nfeed_rate 1200\n"
              "arc_feed 3 5 5 5 ccw\narc_feed 7 5 5 5 ccw\ntool_off\nend\n");
    EXPECT_EQ(Trace(plasma, one),
              "begin\ncomment layer 0\ntraverse 7 5\ntool_on 1000\ndwell 0.5\nfeed_rate 2000\n"
              "arc_feed 3 5 5 5 ccw\narc_feed 7 5 5 5 ccw\ntool_off\nend\n");
}

TEST(ProgramWriter, GoldenProgramOfEveryBuiltInProfile) {
    struct Case {
        const char* profile;
        const char* program;
    } cases[] = {
        {"iso",
         "N00000 G90; # absolute coordinates \r\n"
         "N00001 G71; # metric programming unit \r\n"
         "N00002 G00 X0000.000 Y0000.000;\r\n"
         "N00003 G01 X0010.000 Y0005.000;\r\n"
         "N00004 G00 X0020.000 Y0000.000;\r\n"
         "N00005 G01 X0030.000 Y0000.000;\r\n"
         "N00006 G01 X0030.000 Y0010.000;\r\n"
         "N00007 G01 X0020.000 Y0010.000;\r\n"
         "N00008 G01 X0020.000 Y0000.000;\r\n"
         "N00009 G00 X0052.500 Y0005.000;\r\n"
         "N00010 G03 X0047.500 Y0005.000 I-0002.500 J0000.000; \r\n"
         "N00011 G03 X0052.500 Y0005.000 I0002.500 J0000.000; \r\n"
         "N00012 G00 X0060.000 Y0010.000;\r\n"
         "N00013 G02 X0070.000 Y0000.000 I0000.000 J-0010.000; \r\n"
         "N00014 M02; # program end \r\n"},
        {"linuxcnc-mill",
         "G21 G90 G17 G94 G40 G49 G80\nG64 P0.01\nG0 Z5\nM3 S10000\n"
         "(layer 0)\nG0 X0 Y0\nG1 Z-1.5 F300\nG1 X10 Y5 F600\nG0 Z5\n"
         "(layer CUT)\nG0 X20 Y0\nG1 Z-1.5 F300\nG1 X30 Y0 F600\nG1 X30 Y10\nG1 X20 Y10\n"
         "G1 X20 Y0\nG0 Z5\n"
         "(layer 0)\nG0 X52.5 Y5\nG1 Z-1.5 F300\nG3 X47.5 Y5 I-2.5 J0 F600\n"
         "G3 X52.5 Y5 I2.5 J0\nG0 Z5\n"
         "(layer 0)\nG0 X60 Y10\nG1 Z-1.5 F300\nG2 X70 Y0 I0 J-10 F600\nG0 Z5\n"
         "M5\nM2\n"},
        {"grbl-mill",
         "G21 G90 G17 G94\nG0 Z5\nM3 S10000\n"
         "(layer 0)\nG0 X0 Y0\nG1 Z-1.5 F300\nG1 X10 Y5 F600\nG0 Z5\n"
         "(layer CUT)\nG0 X20 Y0\nG1 Z-1.5 F300\nG1 X30 Y0 F600\nG1 X30 Y10\nG1 X20 Y10\n"
         "G1 X20 Y0\nG0 Z5\n"
         "(layer 0)\nG0 X52.5 Y5\nG1 Z-1.5 F300\nG3 X47.5 Y5 I-2.5 J0 F600\n"
         "G3 X52.5 Y5 I2.5 J0\nG0 Z5\n"
         "(layer 0)\nG0 X60 Y10\nG1 Z-1.5 F300\nG2 X70 Y0 I0 J-10 F600\nG0 Z5\n"
         "M5\nM2\n"},
        {"grbl-laser",
         "G21 G90 G17 G94\n"
         "(layer 0)\nG0 X0 Y0\nM4 S800\nG1 X10 Y5 F600\nM5\n"
         "(layer CUT)\nG0 X20 Y0\nM4 S800\nG1 X30 Y0 F600\nG1 X30 Y10\nG1 X20 Y10\nG1 X20 Y0\nM5\n"
         "(layer 0)\nG0 X52.5 Y5\nM4 S800\nG3 X47.5 Y5 I-2.5 J0 F600\nG3 X52.5 Y5 I2.5 J0\nM5\n"
         "(layer 0)\nG0 X60 Y10\nM4 S800\nG2 X70 Y0 I0 J-10 F600\nM5\n"
         "M2\n"},
        {"grbl-plasma",
         "G21 G90 G17 G94\n"
         "(layer 0)\nG0 X0 Y0\nM3 S800\nG4 P0.5\nG1 X10 Y5 F600\nM5\n"
         "(layer CUT)\nG0 X20 Y0\nM3 S800\nG4 P0.5\nG1 X30 Y0 F600\nG1 X30 Y10\nG1 X20 Y10\n"
         "G1 X20 Y0\nM5\n"
         "(layer 0)\nG0 X52.5 Y5\nM3 S800\nG4 P0.5\nG3 X47.5 Y5 I-2.5 J0 F600\n"
         "G3 X52.5 Y5 I2.5 J0\nM5\n"
         "(layer 0)\nG0 X60 Y10\nM3 S800\nG4 P0.5\nG2 X70 Y0 I0 J-10 F600\nM5\n"
         "M2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        Profile profile = BuiltInProfile(c.profile);
        // All three numbers go to every profile, and each must write only those it uses: the iso
        // program shows none of them, the mills no power, the laser and plasma no depth. With no
        // step set, 1.5 is cut in one pass.
        profile.cut.feed = 600;
        profile.cut.depth = 1.5;
        profile.cut.power = 800;
        EXPECT_EQ(Program(profile, Fixture()), c.program);
    }
}

TEST(ProgramWriter, InchProgramConvertsLengthsAndFeeds) {
    Profile mill = BuiltInProfile("grbl-mill");
    // Worked in inches: 254 mm/min becomes F10 and the plunge, at half of it, F5; a depth of 2.54
    // becomes Z-0.1 and the safe height of 12.7 becomes Z0.5. The unit word in the header has to
    // follow as G20.
    mill.cut.feed = 254;
    mill.cut.depth = 2.54;
    mill.cut.safeZ = 12.7;
    mill.inch = true;
    std::vector<Path> paths;
    // An empty layer name leaves out the layer comment, which keeps the expected text to moves
    // alone.
    paths.push_back(Lines({{25.4, 0}, {50.8, 12.7}}, false, ""));
    EXPECT_EQ(Program(mill, std::move(paths)),
              "G20 G90 G17 G94\nG0 Z0.5\nM3 S10000\nG0 X1 Y0\nG1 Z-0.1 F5\nG1 X2 Y0.5 F10\n"
              "G0 Z0.5\nM5\nM2\n");
}

TEST(ProgramWriter, FiguresOfTheProgram) {
    Profile mill = BuiltInProfile("linuxcnc-mill");
    mill.cut.feed = 600;
    mill.cut.depth = 2;
    mill.cut.stepDown = 1;
    mill.rapidFeed = 6000;
    ProgramFigures figures;
    std::vector<Path> paths;
    paths.push_back(Lines({{3, 4}, {13, 4}}, false));              // 5 mm from the origin
    paths.push_back(Lines({{13, 14}, {23, 14}, {13, 14}}, true));  // 10 mm further
    Program(mill, std::move(paths), &figures);
    EXPECT_EQ(figures.paths, 2);
    ASSERT_TRUE(figures.cutLength);
    // Each path counts once however many passes it takes: 10 for the open line and 20 for the line
    // out and back, although both are cut twice.
    EXPECT_DOUBLE_EQ(*figures.cutLength, 30);
    // The open path's second pass goes back to its start: 10 mm more.
    EXPECT_DOUBLE_EQ(figures.rapidLength, 5 + 10 + 10);
    ASSERT_TRUE(figures.runTime);
    // Rapids: 25 mm in XY; in Z 5 up first, 6 and 7 up after the open path's passes, 7 up after
    // the closed one: 50 mm at 6000 mm/min. Plunges from the safe Z: 6 + 7, 6 + 1 mm at half the
    // feed. Cuts: 10 + 10 + 20 + 20 mm at 600.
    EXPECT_NEAR(*figures.runTime, 50.0 / 6000 * 60 + 20.0 / 300 * 60 + 60.0 / 600 * 60, 1e-9);
    // The header, Z and spindle, 9 blocks a path, spindle off and the end.
    EXPECT_EQ(figures.blocks, 2 + 2 + 9 + 9 + 2);
}

TEST(ProgramWriter, NothingToCutWritesNoProgram) {
    for (const std::string_view name : BuiltInProfileNames()) {
        SCOPED_TRACE(name);
        Profile profile = BuiltInProfile(name);
        // With these numbers set, no profile can fail for a missing value, so the failure has to
        // come from the lack of anything to cut.
        profile.cut.feed = 600;
        profile.cut.depth = 1;
        profile.cut.power = 500;
        // Old text in the target makes the last check meaningful: after the failure it must be
        // gone, so that a stale program cannot pass for a new one.
        std::string text = "previous";
        std::unique_ptr<ProgramSink> sink = CreateProgramMemorySink(text);
        ProgramWriter writer(profile, *sink);
        writer.Add(Path{});  // a path without segments has nothing to cut either
        try {
            writer.Finish();
            FAIL() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), "nothing to cut");
        }
        EXPECT_EQ(text, "");
    }
}

// Limits of the controllers: a tiny arc becomes chords, an arc whose written ends meet is never
// written as an arc (it would be a full turn), and a cut that writes as no move is left out.
TEST(ProgramWriter, ArcsTheControllerCannotTakeBecomeLines) {
    Profile grbl = BuiltInProfile("grbl-laser");
    grbl.cut.feed = 600;
    grbl.cut.power = 100;
    grbl.comments = CommentStyle::None;
    std::vector<Path> paths;
    Path tiny;  // radius 0.0008 mm, half a turn: two chords of a quarter turn
    // The chords meet at the top of the half turn, {1, 0.0008}. To three decimals the points write
    // as X1.001 Y0, X1 Y0.001 and X0.999 Y0.
    tiny.segments.push_back(Segment::MakeArc({1.0008, 0}, {0.9992, 0}, {1, 0}, true));
    paths.push_back(tiny);
    Path flat;  // radius 100, a sweep of 1e-6 rad: its ends write alike
    // A sweep of 1e-6 at radius 100 moves the end by only 0.0001 mm, so both ends write as X100 Y0
    // and the piece is left out. The next arc still starts from the written position, which is why
    // the program goes straight on with G3 X0 Y100.
    flat.segments.push_back(
        Segment::MakeArc({100, 0}, {100 * std::cos(1e-6), 100 * std::sin(1e-6)}, {0, 0}, true));
    flat.segments.push_back(
        Segment::MakeArc({100 * std::cos(1e-6), 100 * std::sin(1e-6)}, {0, 100}, {0, 0}, true));
    paths.push_back(flat);
    EXPECT_EQ(Program(grbl, std::move(paths)),
              "G21 G90 G17 G94\nG0 X1.001 Y0\nM4 S100\nG1 X1 Y0.001 F600\nG1 X0.999 Y0\nM5\n"
              "G0 X100 Y0\nM4 S100\nG3 X0 Y100 I-100 J0 F600\nM5\nM2\n");
}

// Arcs about the smallest radius a controller takes, around centres near and far: the plain
// profile writes no feed, so a feed given or not must not change a byte (with a feed the writer
// measures every radius for the run time; without, it only looks closely near the limit).
TEST(ProgramWriter, ArcsAtTheSmallestRadiusWriteAlikeWithAndWithoutAFeed) {
    // The neighbouring doubles on either side of the limit would expose two code paths that
    // compare with it differently, or that round before they do.
    const double radii[] = {std::nextafter(kSmallestArcRadius, 0.0),
                            kSmallestArcRadius,
                            std::nextafter(kSmallestArcRadius, 1.0),
                            0.0019999999,
                            0.0020000001,
                            0.0008,
                            0.5};
    // Far from the origin a radius worked out from the points loses digits: near 100000 doubles
    // are about 1.5e-11 apart, so a radius at the limit may come out on either side of it.
    // Whichever side it is, both runs must agree.
    const Point centres[] = {{0, 0}, {1, 1}, {-1234.5678, 987.654321}, {99999.123, -5e4}};
    for (const Point centre : centres) {
        for (const double radius : radii) {
            SCOPED_TRACE(radius);
            SCOPED_TRACE(centre.x);
            // Builds a fresh set for each run, so the program with a feed and the one without
            // start from identical paths.
            auto paths = [&] {
                std::vector<Path> out;
                Path half;  // half a turn, then back the other way round
                const Point right{centre.x + radius, centre.y}, left{centre.x - radius, centre.y};
                half.segments.push_back(Segment::MakeArc(right, left, centre, true));
                half.segments.push_back(Segment::MakeArc(left, right, centre, false));
                out.push_back(half);
                return out;
            };
            Profile plain = BuiltInProfile("iso");
            const std::string without = Program(plain, paths());
            plain.cut.feed = 600;
            EXPECT_EQ(Program(plain, paths()), without);
        }
    }
}

TEST(ProgramWriter, ValueBeyondTheNumberFormatFailsThePass) {
    Profile grbl = BuiltInProfile("grbl-mill");
    grbl.cut.feed = 600;
    grbl.cut.depth = 1;
    std::vector<Path> paths;
    // X needs six digits before the decimal point. The writer has to fail and not drop a digit,
    // since a shortened coordinate would still look like a valid move.
    paths.push_back(Lines({{0, 0}, {123456.789, 0}}, false));
    EXPECT_THROW(Program(grbl, std::move(paths)), Failure);
}

// A block grbl would cut short at its 79 characters fails the pass; comments and blanks are not
// counted.
TEST(ProgramWriter, BlockLongerThanTheControllerReadsFailsThePass) {
    Profile grbl = BuiltInProfile("grbl-laser");
    grbl.cut.feed = 600;
    grbl.cut.power = 100;
    // Without its comment and blanks the first line is just "G21G90", and the second sits exactly
    // on the limit of 79. The layer name of 200 characters ends up in a comment as well, so none
    // of the three may fail.
    grbl.header = {"G21 G90 (" + std::string(100, 'c') + ")", std::string(79, 'G')};
    std::vector<Path> paths;
    paths.push_back(Lines({{0, 0}, {1, 1}}, false, std::string(200, 'L')));
    EXPECT_NO_THROW(Program(grbl, paths));
    // One character over the limit is enough to fail, and the message quotes the whole block.
    grbl.header.push_back(std::string(80, 'G'));
    try {
        Program(grbl, std::move(paths));
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), ("the block \"" + std::string(80, 'G') +
                                      "\" is longer than the 79 characters the profile's "
                                      "controller reads")
                                         .c_str());
    }
}

TEST(ProgramWriter, HeaderValuesAreWrittenInTheProgramsUnits) {
    Profile mill = BuiltInProfile("linuxcnc-mill");
    mill.cut.feed = 254;
    mill.cut.depth = 1;
    // Lengths and feeds are divided by 25.4: the safe height of 5 gives 0.19685, the feed of 254
    // gives 10 and the tolerance of 0.01 gives 0.00039. The spindle speed is not a length and
    // stays at 10000.
    mill.header = {"(safe {safe_z}, feed {feed}, {spindle} rpm, {units}, P{tolerance})"};
    mill.inch = true;
    std::vector<Path> paths;
    paths.push_back(Lines({{0, 0}, {1, 1}}, false, ""));
    const std::string program = Program(mill, std::move(paths));
    EXPECT_EQ(program.substr(0, program.find('\n')),
              "(safe 0.19685, feed 10, 10000 rpm, G20, P0.00039)");
    // A depth is set in this profile, yet it is not among the values a header may use, so the name
    // alone is refused.
    mill.header = {"G21 {depth}"};
    EXPECT_EQ(ProfileError(mill),
              "the profile linuxcnc-mill has no value {depth} for its header or footer ({units}, "
              "{tolerance}, {safe_z}, {feed}, {spindle}, {power})");
    // A brace that is never closed is an error and is not copied into the program as plain text.
    mill.header = {"G21 {units"};
    EXPECT_NE(ProfileError(mill), "");
}

TEST(ProgramWriter, ArcsAsSegmentsStayWithinTheTolerance) {
    Profile profile = BuiltInProfile("grbl-laser");
    profile.cut.feed = 600;
    profile.cut.power = 100;
    profile.arcs = ArcStyle::Segments;
    profile.arcTolerance = 0.01;
    RecordingMachine machine;
    ProgramWriter writer(profile, machine);
    writer.Add(Circle({0, 0}, 10));
    writer.Finish();
    // r (1 - cos(step / 2)) <= 0.01 at r = 10: a step of at most 0.0894 rad, 36 chords a half.
    std::size_t feeds = 0;
    // The newline in front keeps "arc_feed" from matching, and the blank behind does the same for
    // "feed_rate" and "feed_z". "begin" comes first in the trace, so each feed line has a newline
    // before it.
    for (std::size_t at = 0; (at = machine.trace.find("\nfeed ", at)) != std::string::npos; ++at) {
        ++feeds;
    }
    EXPECT_EQ(feeds, 72u);
    EXPECT_EQ(machine.trace.find("arc_feed"), std::string::npos);
}

// ProfileError reports one problem at a time, the feed before the depth or the power, so the tests
// below fill in one number to reach the next message. The iso profile writes no feed and is
// complete as it stands.
TEST(ProgramWriter, MissingNumbersAreRefusedWithTheirFlag) {
    struct Case {
        const char* profile;
        const char* message;
    } cases[] = {
        {"linuxcnc-mill", "the profile linuxcnc-mill needs a feed (--feed, mm/min)"},
        {"grbl-mill", "the profile grbl-mill needs a feed (--feed, mm/min)"},
        {"grbl-laser", "the profile grbl-laser needs a feed (--feed, mm/min)"},
        {"grbl-plasma", "the profile grbl-plasma needs a feed (--feed, mm/min)"},
        {"iso", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        EXPECT_EQ(ProfileError(BuiltInProfile(c.profile)), c.message);
    }
    Profile mill = BuiltInProfile("grbl-mill");
    mill.cut.feed = 100;
    EXPECT_EQ(ProfileError(mill), "the profile grbl-mill needs a depth (--depth, mm)");
    Profile laser = BuiltInProfile("grbl-laser");
    laser.cut.feed = 100;
    EXPECT_EQ(ProfileError(laser), "the profile grbl-laser needs a power (--power, S)");
    laser.cut.power = -1;
    EXPECT_EQ(ProfileError(laser), "the profile grbl-laser: power must be above zero");
    mill.cut.depth = 10;
    // 10 / 0.001 asks for 10000 passes. The step of 0.01 further down gives exactly 1000, which is
    // still allowed, so the two cases together pin the limit as inclusive.
    mill.cut.stepDown = 0.001;
    EXPECT_EQ(ProfileError(mill),
              "the profile grbl-mill: a depth of 10 mm in steps of 0.001 mm is more than 1000 "
              "passes");
    mill.cut.stepDown = 0.01;
    EXPECT_EQ(ProfileError(mill), "");
    // Taking the depth away makes the mill incomplete again, so the constructor below has to throw
    // before a path can be added.
    mill.cut.depth.reset();
    mill.cut.stepDown.reset();
    Profile iso = BuiltInProfile("iso");
    iso.inch = true;
    EXPECT_EQ(ProfileError(iso), "the profile iso writes millimetres only");
    std::string text;
    auto sink = CreateProgramMemorySink(text);
    EXPECT_THROW(ProgramWriter(mill, *sink), Failure);
}

}  // namespace
}  // namespace orvalia::cam
