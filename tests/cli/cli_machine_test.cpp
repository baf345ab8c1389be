// The batch command with machine profiles: golden programs of every built-in profile, the
// numbers a profile needs, the program's default name, nothing to cut, and the JSON keys.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_folder.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

namespace fs = std::filesystem;

// Ends in a slash, so that a file name can be appended directly.
const std::string kGolden = ORVALIA_FIXTURES "/cam/machine/";

using Outcome = testing::CliOutcome;
class CliMachine : public testing::CliFolderTest {};

// Enough numbers for any built-in profile, so one list serves them all and a run given it does not
// stop at a missing number.
const std::vector<std::string> kNumbers = {"--feed",      "600",  "--depth", "1.5",
                                           "--step-down", "0.75", "--power", "800"};

// Compares the program written under the profile's default name, byte for byte, with the stored
// one. No output option is given, so the default name is tested as well.
TEST_F(CliMachine, GoldenProgramOfEveryBuiltInProfile) {
    struct Case {
        const char* profile;
        const char* file;  // the default name of its program
    } cases[] = {{"iso", "OUT.ISO"},
                 {"linuxcnc-mill", "OUT.ngc"},
                 {"grbl-mill", "OUT.nc"},
                 {"grbl-laser", "OUT.nc"},
                 {"grbl-plasma", "OUT.nc"}};
    for (const char* drawing : {"bracket", "first-steps"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(drawing) + " " + c.profile);
            std::vector<std::string> args = {ORVALIA_EXAMPLES "/" + std::string(drawing) + ".dxf",
                                             "--mode", "cam", "--profile", c.profile};
            args.insert(args.end(), kNumbers.begin(), kNumbers.end());
            // Three of the profiles write OUT.nc, and both drawings share the folder. Without
            // this, a run that wrote nothing could be compared by the program of the run before.
            fs::remove(In(c.file));
            const Outcome run = Run(args);
            ASSERT_EQ(run.status, 0) << run.err;
            // The golden file takes its extension from the default name: bracket with grbl-mill is
            // compared with bracket.grbl-mill.nc, and with iso with bracket.iso.ISO.
            const std::string extension = fs::path(c.file).extension().string();
            EXPECT_EQ(testing::ReadFile(In(c.file)),
                      testing::ReadFile(kGolden + drawing + "." + c.profile + extension));
        }
    }
}

TEST_F(CliMachine, TheProgramFileIsNamedByIsoOrO) {
    for (const char* flag : {"--iso", "-o"}) {
        SCOPED_TRACE(flag);
        std::vector<std::string> args = {ORVALIA_EXAMPLES "/first-steps.dxf",
                                         "--mode",
                                         "cam",
                                         "--profile",
                                         "grbl-laser",
                                         flag,
                                         In("part.gcode")};
        args.insert(args.end(), kNumbers.begin(), kNumbers.end());
        ASSERT_EQ(Run(args).status, 0);
        // The golden program is the one of the default name: another name or extension changes
        // where the program goes, not what it holds.
        EXPECT_EQ(testing::ReadFile(In("part.gcode")),
                  testing::ReadFile(kGolden + "first-steps.grbl-laser.nc"));
        // The given name replaces the default one; the program is not written twice.
        EXPECT_FALSE(fs::exists(In("OUT.nc")));
        // Removed so that the run with -o cannot pass on the file that --iso left.
        fs::remove(In("part.gcode"));
    }
}

// Covers numbers that are missing, malformed or out of range, unknown profiles and options that do
// not go together. In 6OO the last two characters are letters, so reading just the leading 6 as a
// feed would fail the case.
TEST_F(CliMachine, AMissingOrBadNumberIsAUsageError) {
    const std::string drawing = ORVALIA_EXAMPLES "/first-steps.dxf";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--mode", "cam", "--profile", "linuxcnc-mill", "--depth", "1"},
         "the profile linuxcnc-mill needs a feed (--feed, mm/min)"},
        {{"--mode", "cam", "--profile", "grbl-mill", "--feed", "600"},
         "the profile grbl-mill needs a depth (--depth, mm)"},
        {{"--mode", "cam", "--profile", "grbl-laser", "--feed", "600"},
         "the profile grbl-laser needs a power (--power, S)"},
        {{"--mode", "cam", "--profile", "grbl-plasma", "--power", "9"},
         "the profile grbl-plasma needs a feed (--feed, mm/min)"},
        {{"--mode", "cam", "--profile", "grbl-mill", "--feed", "6OO"},
         "--feed needs a number (mm/min)"},
        {{"--mode", "cam", "--profile", "grbl-mill", "--feed", "600", "--depth", "-1"},
         "--depth must be above zero"},
        {{"--mode", "cam", "--profile", "grbl-mill", "--feed", "1e9", "--depth", "1"},
         "--feed is too large"},
        {{"--mode", "cam", "--profile", "fanuc"},
         "there is no machine profile \"fanuc\" (built in: iso, linuxcnc-mill, grbl-mill, "
         "grbl-laser, grbl-plasma; a profile file's name ends in .toml)"},
        {{"--mode", "cam", "--profile", ORVALIA_FIXTURES "/profiles/bad/unknown_field.toml"},
         ORVALIA_FIXTURES "/profiles/bad/unknown_field.toml:3: there is no field \"feeed\" in "
                          "a machine profile"},
        {{"--mode", "cam", "--profile", "iso", "--inch"},
         "the profile iso writes millimetres only"},
        {{"--profile", "grbl-mill", "--feed", "600", "--depth", "1"},
         "the machine profile and its numbers need --mode cam"},
        {{"--mode", "cam", "--feed"}, "--feed needs a number (mm/min)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The drawing goes first, so that the --feed of the last case stays at the end of the line
        // with no value after it.
        std::vector<std::string> args = {drawing};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Run(args);
        EXPECT_EQ(run.status, 2);
        // Only the first line of stderr is compared, so text after the message does not matter.
        // The match is exact, which holds the wording and the units in place.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("orvalia-cli: ") + c.message);
        // The three default names cover the built-in profiles, so a program written under the
        // wrong profile's name is noticed too.
        EXPECT_FALSE(fs::exists(In("OUT.ngc")) || fs::exists(In("OUT.nc")) ||
                     fs::exists(In("OUT.ISO")));
    }
}

// The full set of numbers is given so that the run gets past the usage checks: the failure has to
// be status 1, a file error, and not status 2.
TEST_F(CliMachine, NothingToCutWritesNoProgramWhateverTheProfile) {
    for (const char* profile : {"iso", "linuxcnc-mill", "grbl-mill", "grbl-laser", "grbl-plasma"}) {
        SCOPED_TRACE(profile);
        std::vector<std::string> args = {ORVALIA_EXAMPLES "/pyramid.dxf", "--mode", "cam",
                                         "--profile", profile};
        args.insert(args.end(), kNumbers.begin(), kNumbers.end());
        const Outcome run = Run(args);
        EXPECT_EQ(run.status, 1);
        // The reason names the iso pass under the other profiles as well. It is searched for, not
        // compared whole, since other messages may stand on stderr.
        EXPECT_NE(run.err.find("file error: iso pass: nothing to cut\n"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(In("OUT.ngc")) || fs::exists(In("OUT.nc")) ||
                     fs::exists(In("OUT.ISO")));
    }
}

TEST_F(CliMachine, JsonReportsTheProfileAndTheRunTime) {
    // first-steps: a line of 111.803 mm, a circle of radius 20 and a quarter arc of radius 10,
    // 253.175 mm at 600 mm/min; three plunges of 6.5 mm at 300; rapids of 49.051 mm in XY and
    // 5 + 3 x 6.5 mm in Z at 3000 mm/min: 25.317 + 3.9 + 1.471 s.
    const Outcome run = Run({ORVALIA_EXAMPLES "/first-steps.dxf", "--mode", "cam", "--profile",
                             "grbl-mill", "--feed", "600", "--depth", "1.5", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"profile\": \"grbl-mill\""), std::string::npos) << run.out;
    // The three parts add up to 30.688 s, which is reported as 30.7.
    EXPECT_NE(run.out.find("\"run_time_s\": 30.7"), std::string::npos) << run.out;
    // Without --profile the report names iso and gives null for the run time; no feed or depth is
    // needed then.
    const Outcome plain = Run({ORVALIA_EXAMPLES "/first-steps.dxf", "--mode", "cam", "--json"});
    EXPECT_NE(plain.out.find("\"profile\": \"iso\", \"run_time_s\": null"), std::string::npos)
        << plain.out;
}

TEST_F(CliMachine, ListOfProfiles) {
    const Outcome run = Run({"--list-profiles"});
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> names;
    // Takes one name from each finished line: to is the line's end, and the next search starts
    // just behind it. Text after the last line end would not be counted.
    for (std::size_t from = 0, to; (to = run.out.find('\n', from)) != std::string::npos;
         from = to + 1) {
        // The name runs up to the first space, so a line has to hold one; without it the cut would
        // reach into the next line.
        names.push_back(run.out.substr(from, run.out.find(' ', from) - from));
    }
    // Vectors compare in order, so a profile that is added, dropped or moved in the list has to be
    // changed here too.
    EXPECT_EQ(names, (std::vector<std::string>{"iso", "linuxcnc-mill", "grbl-mill", "grbl-laser",
                                               "grbl-plasma"}));
}

// A user profile file with its own numbers, and the command line's on top of them.
TEST_F(CliMachine, UserProfileFile) {
    // Only the spindle speed comes from the command line. The feed and depth are not given, and
    // the run still has to succeed with what the file holds.
    const Outcome run =
        Run({ORVALIA_EXAMPLES "/first-steps.dxf", "--mode", "cam", "--profile",
             ORVALIA_FIXTURES "/profiles/router.toml", "--spindle", "12000", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"profile\": \"router\""), std::string::npos);
    // OUT.nc is the default name for this user profile as well.
    const std::string program = testing::ReadFile(In("OUT.nc"));
    // Everything before block N125. Block numbers go up by 5 from N100, and the layer comment
    // takes none: N115 is followed by N120. S12000 is the speed from the command line.
    EXPECT_EQ(program.substr(0, program.find("N125")),
              "N100 G21 G90 G17 G94\nN105 G54\nN110 G0 Z3\nN115 M3 S12000\n; layer 0\n"
              "N120 G0 X0 Y0\n");
    // The expected ending is 29 characters long, its first line end included, which shows that
    // N235 starts a line. If the text changes, the 29 must follow. A program shorter than that
    // makes substr throw.
    EXPECT_EQ(program.substr(program.size() - 29), "\nN235 G0 Z3\nN240 M5\nN245 M30\n");
}

}  // namespace
}  // namespace orvalia
