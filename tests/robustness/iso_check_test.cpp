/*
 * Feeds whole program texts, built in memory, to CheckIsoProgram and looks at the optional problem
 * it returns: nothing for a program it accepts, otherwise a line number and a message. Many of the
 * bad programs are the sound ten-line program with one line replaced, so a case differs from an
 * accepted text in a single place. The remaining cases cut that text, add to it or build a short
 * program of their own. Two further tests cover the edges of acceptance: block numbers beyond five
 * digits, and arcs whose radii differ through rounding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iso/iso_check.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

// Lines joined, each ended by CR LF.
std::string Program(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its CR LF too, which is why the case without a last line end has to cut
    // two bytes off the finished text.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The blank at the end of each header is part of the block and comes before the CR LF.
const std::string kHead1 = "N00000 G90; # absolute coordinates ";
const std::string kHead2 = "N00001 G71; # metric programming unit ";

// The program of a LINE and then an ARC and a CIRCLE, as the ISO pass writes them.
std::vector<std::string> Sound() {
    return {kHead1,
            kHead2,
            "N00002 G00 X0000.000 Y0000.000;",
            "N00003 G01 X0010.000 Y0005.000;",
            "N00004 G00 X0015.000 Y0020.000;",
            "N00005 G03 X0010.000 Y0025.000 I-0005.000 J0000.000; ",
            "N00006 G00 X0015.000 Y0020.000;",
            "N00007 G03 X0005.000 Y0020.000 I-0005.000 J0000.000; ",
            "N00008 G02 X0015.000 Y0020.000 I0005.000 J0000.000; ",
            "N00009 M02; # program end "};
}

std::vector<std::string> With(std::size_t index, std::string line) {
    std::vector<std::string> lines = Sound();
    lines[index] = std::move(line);
    return lines;
}

TEST(CheckIsoProgram, AcceptsWhatTheIsoPassWrites) {
    EXPECT_EQ(CheckIsoProgram(Program(Sound())), std::nullopt);
    // The two headers and the end block alone, with no movement between them, are already a
    // complete program.
    EXPECT_EQ(CheckIsoProgram(Program({kHead1, kHead2, "N00002 M02; # program end "})),
              std::nullopt);
    // Large coordinates carry all their digits; a value that rounds to zero has no sign.
    EXPECT_EQ(CheckIsoProgram(Program({kHead1, kHead2, "N00002 G00 X123456789.000 Y-0000.001;",
                                       "N00003 M02; # program end "})),
              std::nullopt);
}

// Runs the numbers from N00002 through N99999 to N100000 and ends at N100001, so the step from
// five to six digits lies inside the program.
TEST(CheckIsoProgram, BlockNumbersGoOnPastFiveDigits) {
    std::string text = kHead1 + "\r\n" + kHead2 + "\r\n";
    for (int n = 2; n < 100001; ++n) {
        std::string number = std::to_string(n);
        // Numbers are padded to five digits, 2 becoming 00002. The condition matters for 100000:
        // with six digits the unsigned difference would wrap around to a huge count.
        if (number.size() < 5) number.insert(0, 5 - number.size(), '0');
        text += "N" + number + " G00 X0001.000 Y0002.000;\r\n";
    }
    text += "N100001 M02; # program end \r\n";
    EXPECT_EQ(CheckIsoProgram(text), std::nullopt);
}

struct BadProgram {
    const char* name;
    std::string program;
    std::int64_t line;
    const char* says;  // a part of the message
};

TEST(CheckIsoProgram, NamesTheFirstProblemAndItsLine) {
    const std::string sound = Program(Sound());
    // In the arc off its circle, the centre is (10, 20) and the end (10, 25.003), which gives the
    // radii 5 and 5.003 the message must quote. The control byte case passes its length, 31
    // characters and the NUL, because a plain literal would be cut at the NUL.
    const BadProgram cases[] = {
        {"empty", "", 1, "empty"},
        {"lf only", kHead1 + "\n" + kHead2 + "\n", 1, "line feed without a carriage return"},
        {"lone cr", kHead1 + "\r" + kHead2 + "\r\n", 1, "carriage return without a line feed"},
        {"no last line end", sound.substr(0, sound.size() - 2), 10, "no CR LF"},
        {"no end block", Program({kHead1, kHead2, "N00002 G00 X0000.000 Y0000.000;"}), 3,
         "without the end block"},
        {"only one header", Program({kHead1}), 1, "before its second header"},
        {"block after the end", sound + "N00010 G00 X0000.000 Y0000.000;\r\n", 11,
         "after the end block"},
        {"wrong first header", Program(With(0, "N00000 G91; # incremental ")), 1, "first block"},
        {"wrong second header", Program(With(1, "N00001 G70; # inch ")), 2, "second block"},
        {"gap in numbers", Program(With(3, "N00004 G01 X0010.000 Y0005.000;")), 4,
         "N00004 where N00003 was due"},
        {"six digits too early", Program(With(3, "N000003 G01 X0010.000 Y0005.000;")), 4,
         "N000003 where N00003"},
        {"no number", Program(With(3, "G01 X0010.000 Y0005.000;")), 4, "no block number"},
        {"nan", Program(With(3, "N00003 G01 Xnan Y0005.000;")), 4, "\"nan\""},
        {"inf", Program(With(3, "N00003 G01 X-INF Y0005.000;")), 4, "\"inf\""},
        {"decimal comma", Program(With(3, "N00003 G01 X0010,000 Y0005.000;")), 4, "\",\""},
        {"unknown word", Program(With(3, "N00003 G04 X0010.000 Y0005.000;")), 4, "G00, G01"},
        {"two decimals", Program(With(3, "N00003 G01 X0010.00 Y0005.000;")), 4, "X value"},
        {"three digits", Program(With(3, "N00003 G01 X010.000 Y0005.000;")), 4, "X value"},
        {"padded too far", Program(With(3, "N00003 G01 X00010.000 Y0005.000;")), 4, "X value"},
        {"plus sign", Program(With(3, "N00003 G01 X+0010.000 Y0005.000;")), 4, "X value"},
        {"no Y", Program(With(3, "N00003 G01 X0010.000;")), 4, "expected \" Y\""},
        {"line with blank end", Program(With(3, "N00003 G01 X0010.000 Y0005.000; ")), 4,
         "must end in \";\""},
        {"arc without blank end",
         Program(With(5, "N00005 G03 X0010.000 Y0025.000 I-0005.000 J0000.000;")), 6,
         "must end in \"; \""},
        {"arc without J", Program(With(5, "N00005 G03 X0010.000 Y0025.000 I-0005.000; ")), 6,
         "expected \" J\""},
        {"line with I and J",
         Program(With(3, "N00003 G01 X0010.000 Y0005.000 I0001.000 J0000.000;")), 4, "must end in"},
        {"arc off its circle",
         Program(With(5, "N00005 G03 X0010.000 Y0025.003 I-0005.000 J0000.000; ")), 6,
         "lies 5.0000 from its start (15.0000, 20.0000) but 5.0030 from its end"},
        {"arc first",
         Program({kHead1, kHead2, "N00002 G03 X0001.000 Y0000.000 I0000.500 J0000.000; ",
                  "N00003 M02; # program end "}),
         3, "without a start point"},
        {"control byte", Program(With(3, std::string("N00003 G01 X0010.000 Y0005.000;\0", 32))), 4,
         "\\x00"},
    };
    for (const BadProgram& bad : cases) {
        SCOPED_TRACE(bad.name);
        const std::optional<IsoProblem> problem = CheckIsoProgram(bad.program);
        // Has to be an ASSERT, as the lines below read through the optional.
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->line, bad.line) << problem->Message();
        EXPECT_NE(problem->what.find(bad.says), std::string::npos) << problem->Message();
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the message begins with the line number.
        EXPECT_EQ(problem->Message().rfind("line " + std::to_string(bad.line) + ": ", 0), 0u);
    }
}

// Each written value may be off by up to 0.0005, so start and end seldom lie at exactly the same
// distance from the centre. In the first program the centre comes out at (4857.671, -3518.832),
// 0.1914 from the start and 0.1936 from the end, and must pass. The second has its centre at (1,
// 0) and must not.
TEST(CheckIsoProgram, ToleratesTheRoundingOfFourValues) {
    // The ARC of radius 0.1919664 around (4857.6700244, -3518.8313535) from -36.9134 to
    // 165.16566 degrees: its four rounded values put the radii 0.0022 apart.
    EXPECT_EQ(CheckIsoProgram(Program({kHead1, kHead2, "N00002 G00 X4857.824 Y-3518.947;",
                                       "N00003 G03 X4857.484 Y-3518.782 I-0000.153 J0000.115; ",
                                       "N00004 M02; # program end "})),
              std::nullopt);
    // Radii of 1 and 1.003 are more than rounding can do.
    EXPECT_NE(CheckIsoProgram(Program({kHead1, kHead2, "N00002 G00 X0000.000 Y0000.000;",
                                       "N00003 G03 X0002.003 Y0000.000 I0001.000 J0000.000; ",
                                       "N00004 M02; # program end "})),
              std::nullopt);
}

}  // namespace
}  // namespace orvalia
