// The batch command on the cam road: a modern drawing (LF line ends, inch units, a frozen layer,
// a block, a kind not cut) through --mode cam, its program, canvas log, report and JSON keys.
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

using Outcome = testing::CliOutcome;
class CliCam : public testing::CliFolderTest {};

// A 2 x 1 inch plate with a rounded end (a bulge) and a hole from a block, a line on a frozen
// layer and a hatch.
const std::string kModern =
    "0\n"
    "SECTION\n"
    "2\n"
    "HEADER\n"
    "9\n"
    "$ACADVER\n"
    "1\n"
    "AC1015\n"
    "9\n"
    "$INSUNITS\n"
    "70\n"
    "1\n"
    "0\n"
    "ENDSEC\n"
    "0\n"
    "SECTION\n"
    "2\n"
    "TABLES\n"
    "0\n"
    "TABLE\n"
    "2\n"
    "LAYER\n"
    "0\n"
    "LAYER\n"
    "2\n"
    "CUT\n"
    "70\n"
    "0\n"
    "62\n"
    "7\n"
    "0\n"
    "LAYER\n"
    "2\n"
    "FROZEN\n"
    "70\n"
    "1\n"
    "62\n"
    "7\n"
    "0\n"
    "ENDTAB\n"
    "0\n"
    "ENDSEC\n"
    "0\n"
    "SECTION\n"
    "2\n"
    "BLOCKS\n"
    "0\n"
    "BLOCK\n"
    "8\n"
    "0\n"
    "2\n"
    "HOLE\n"
    "70\n"
    "0\n"
    "10\n"
    "0\n"
    "20\n"
    "0\n"
    "30\n"
    "0\n"
    "0\n"
    "CIRCLE\n"
    "8\n"
    "0\n"
    "10\n"
    "0\n"
    "20\n"
    "0\n"
    "40\n"
    "0.125\n"
    "0\n"
    "ENDBLK\n"
    "0\n"
    "ENDSEC\n"
    "0\n"
    "SECTION\n"
    "2\n"
    "ENTITIES\n"
    "0\n"
    "LWPOLYLINE\n"
    "8\n"
    "CUT\n"
    "90\n"
    "4\n"
    "70\n"
    "1\n"
    "10\n"
    "0\n"
    "20\n"
    "0\n"
    "10\n"
    "2\n"
    "20\n"
    "0\n"
    "42\n"
    "0.5\n"
    "10\n"
    "2\n"
    "20\n"
    "1\n"
    "10\n"
    "0\n"
    "20\n"
    "1\n"
    "0\n"
    "INSERT\n"
    "8\n"
    "CUT\n"
    "2\n"
    "HOLE\n"
    "10\n"
    "0.5\n"
    "20\n"
    "0.5\n"
    "0\n"
    "LINE\n"
    "8\n"
    "FROZEN\n"
    "10\n"
    "5\n"
    "20\n"
    "5\n"
    "11\n"
    "6\n"
    "21\n"
    "6\n"
    "0\n"
    "HATCH\n"
    "8\n"
    "CUT\n"
    "0\n"
    "ENDSEC\n"
    "0\n"
    "EOF\n";

TEST_F(CliCam, AModernDrawingIsCutInMillimetresAndWhatIsLeftOutIsSaid) {
    const std::string dxf = Write("modern.dxf", kModern);
    const Outcome r = Run({dxf, "--mode", "cam", "--json", "--canvas-log", In("c.log")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "left out: 1 HATCH (not cuttable), 1 LINE (hidden layer)\n");
    EXPECT_EQ(testing::ReadFile(In("OUT.ISO")),
              "N00000 G90; # absolute coordinates \r\n"
              "N00001 G71; # metric programming unit \r\n"
              "N00002 G00 X0000.000 Y0000.000;\r\n"
              "N00003 G01 X0050.800 Y0000.000;\r\n"
              "N00004 G03 X0050.800 Y0025.400 I-0009.525 J0012.700; \r\n"
              "N00005 G01 X0000.000 Y0025.400;\r\n"
              "N00006 G01 X0000.000 Y0000.000;\r\n"
              "N00007 G00 X0015.875 Y0012.700;\r\n"
              "N00008 G03 X0009.525 Y0012.700 I-0003.175 J0000.000; \r\n"
              "N00009 G03 X0015.875 Y0012.700 I0003.175 J0000.000; \r\n"
              "N00010 M02; # program end \r\n");
    EXPECT_EQ(testing::ReadFile(In("c.log")),
              "line 50 4762 6349.2002 4762\n"
              "arc 5168.1001 3187.19995 1968.5 5.35589027 0.927295208\n"
              "line 6349.2002 1612.40002 50 1612.40002\n"
              "line 50 1612.40002 50 4762\n"
              "rapid 50 4762 2018.5 3187.19995\n"
              "arc 1624.80005 3187.19995 393.700012 0 3.14159274\n"
              "arc 1624.80005 3187.19995 393.700012 3.14159274 0\n");
    for (const char* key :
         {"\"max_x\": 57.1500015, \"max_y\": 25.3999996,", "\"mode\": \"cam\"",
          "\"units\": {\"name\": \"inch\", \"insunits\": 1, \"to_mm\": 25.4}",
          "\"entities\": {\"CIRCLE\": 1, \"HATCH\": 1, \"INSERT\": 1, \"LINE\": 1, "
          "\"LWPOLYLINE\": 1}",
          "\"skipped\": {\"HATCH\": {\"not cuttable\": 1}, \"LINE\": {\"hidden layer\": 1}}",
          "\"blocks_expanded\": 1, \"hidden_layers\": [\"FROZEN\"], \"paths\": 2, "
          "\"segments\": 6"}) {
        EXPECT_NE(r.out.find(key), std::string::npos) << key << " in " << r.out;
    }
}

// The bracket's outline is a polyline whose bulges give arc centres with rounding noise of some
// 1e-12 mm: its extents still read 0, not "-1.399769E-12".
TEST_F(CliCam, ExtentsOfBulgedCornersAtZeroReadZero) {
    const Outcome r =
        Run({ORVALIA_EXAMPLES "/bracket.dxf", "--mode", "cam", "--pass", "plot", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"min_x\": 0, \"min_y\": 0,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"TextMinX\": \"0\", \"TextMinY\": \"0\""), std::string::npos) << r.out;
}

TEST_F(CliCam, TheModeFlags) {
    const std::string dxf = Write("modern.dxf", kModern);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the start of stderr
    } cases[] = {
        {{dxf, "--mode", "modern"}, 2, "orvalia-cli: --mode needs exact or cam"},
        {{dxf, "--mode"}, 2, "orvalia-cli: --mode needs exact or cam"},
        {{dxf, "--mode", "cam", "--max-segments", "0"},
         2,
         "orvalia-cli: --max-segments needs a whole number from 1 on"},
        {{dxf, "--mode", "cam", "--max-segments", "3"},
         1,
         "file error: the drawing expands to more than 3 segments and block copies, at the "
         "LWPOLYLINE at line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_FALSE(fs::exists(In("OUT.ISO")));
    }
    // The exact road reads the same file as it always has, and says which road it took.
    const Outcome exact = Run({dxf, "--json"});
    EXPECT_NE(exact.out.find("\"mode\": \"exact\""), std::string::npos) << exact.out;
}

// Ellipses, splines and a block of curves scaled unevenly: cut as arcs, counted, and fewer
// with a coarser tolerance.
TEST_F(CliCam, CurvesAreCutAsArcsWithinTheTolerance) {
    const std::string dxf = ORVALIA_FIXTURES "/curves/mixture_r2000.dxf";
    auto pieces = [&](std::vector<std::string> args) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::size_t at = r.out.find("\"curve_pieces\": ");
        EXPECT_NE(at, std::string::npos) << r.out;
        return at == std::string::npos ? -1 : std::stol(r.out.substr(at + 16));
    };
    const long fine = pieces({dxf, "--mode", "cam", "--json"});
    const long coarse = pieces({dxf, "--mode", "cam", "--json", "--tolerance", "0.05"});
    EXPECT_GT(coarse, 0);
    EXPECT_LT(coarse, fine);
    for (const char* bad : {"0", "-1", "abc", "20", "0,5"}) {
        SCOPED_TRACE(bad);
        const Outcome r = Run({dxf, "--mode", "cam", "--tolerance", bad});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, 59),
                  "orvalia-cli: --tolerance needs a distance in mm from 0.0001");
    }
}

// Lines and arcs, more of them than the program's writer is ever behind the reading (it writes
// on a thread of its own in the Open's reading): the one at `badAt` lies beyond any program's
// numbers, and `tail` goes after the last.
std::string ManyPaths(int count, int badAt = -1, const std::string& tail = "") {
    std::string out = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i) {
        const std::string x = i == badAt ? "1e13" : std::to_string(i / 2) + (i % 2 ? ".5" : "");
        if (i % 3 == 2) {
            out += "0\nARC\n8\n0\n10\n" + x + "\n20\n3.25\n40\n1.5\n50\n10\n51\n200\n";
        } else {
            out += "0\nLINE\n8\n0\n10\n" + x + "\n20\n0\n11\n" + std::to_string(i) +
                   ".25\n21\n7.125\n";
        }
    }
    return out + tail + "0\nENDSEC\n0\nEOF\n";
}

// The batch command writes the program in the Open's reading when nothing else is asked; the
// outcome is the Open's and the ISO pass's one after the other, whatever it is: a program, the
// program's failure however far behind the reading its writer is, or the drawing's failure.
TEST_F(CliCam, OneReadingOrTwoTheSameProgramAndReport) {
    const std::string texts =
        "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n1\n20\n1\n1\nhi\n0\nENDSEC\n0\nEOF\n";
    constexpr int kMany = 70000;  // segments, beyond what the writer holds queued
    for (const auto& [name, bytes] : {
             std::pair<std::string, std::string>{"modern.dxf", kModern},
             {"texts.dxf", texts},
             {"many.dxf", ManyPaths(kMany)},
             {"many-beyond-numbers.dxf", ManyPaths(kMany, kMany / 2)},
             {"many-then-no-number.dxf",
              ManyPaths(kMany, -1, "0\nLINE\n8\n0\n10\nabc\n20\n0\n11\n1\n21\n1\n")},
         }) {
        SCOPED_TRACE(name);
        fs::remove(In("one.iso"));
        fs::remove(In("two.iso"));
        const std::string dxf = Write(name, bytes);
        const Outcome one = Run({dxf, "--mode", "cam", "--json", "--iso", In("one.iso")});
        const Outcome two = Run({dxf, "--mode", "cam", "--json", "--iso", In("two.iso"), "--pass",
                                 "iso", "--canvas-log", In("c.log")});
        EXPECT_EQ(one.status, two.status);
        EXPECT_EQ(one.out, two.out);
        EXPECT_EQ(one.err, two.err);
        EXPECT_EQ(testing::ReadFile(In("one.iso")), testing::ReadFile(In("two.iso")));
        EXPECT_EQ(fs::exists(In("one.iso")), one.status == 0) << one.err;
    }
    EXPECT_FALSE(fs::exists(In("one.iso"))) << "a failure or nothing to cut leaves no program";
    EXPECT_FALSE(fs::exists(In("two.iso")));
}

}  // namespace
}  // namespace orvalia
