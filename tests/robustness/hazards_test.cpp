// Input hazards, one table: odd numbers, odd group codes, huge lines, control bytes, a huge
// polyline, an empty layer name and a scale the user typed out of range. Each case goes the
// whole road (Open, plot, projections, ISO) and must give its documented result or a clear
// reported failure; whatever the ISO pass commits must pass the program check.

#include <gtest/gtest.h>

#include <string>

#include "road.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

using testing::Drawing;
using testing::Pairs;

// A LINE from (x, 2) to (3, 4), the x value given as text.
std::string LineFrom(const std::string& x) {
    return Drawing(
        Pairs({{"0", "LINE"}, {"8", "0"}, {"10", x}, {"20", "2"}, {"11", "3"}, {"21", "4"}}));
}

// A CIRCLE (whose values the analysis does not count) around (x, 0) with radius 1.
std::string CircleAt(const std::string& x) {
    return Drawing(Pairs({{"0", "CIRCLE"}, {"10", x}, {"20", "0"}, {"40", "1"}}));
}

// A LINE whose X1 group has the code `code`.
std::string LineWithCode(const std::string& code) {
    return Drawing(Pairs({{"0", "LINE"}, {code, "7"}, {"20", "2"}, {"11", "3"}, {"21", "4"}}));
}

std::string OpenPolyline(int vertices) {
    std::string text = Pairs({{"0", "POLYLINE"}, {"66", "1"}, {"70", "0"}});
    for (int k = 0; k < vertices; ++k) {
        text += "0\r\nVERTEX\r\n10\r\n" + std::to_string(k % 1000) + "\r\n20\r\n" +
                std::to_string(k / 1000) + "\r\n";
    }
    return Drawing(text + Pairs({{"0", "SEQEND"}}));
}

constexpr std::size_t k20MB = 20u << 20;
constexpr std::size_t k15MB = 15u << 20;

struct Hazard {
    const char* name;
    std::string (*drawing)();
    const char* scaleText;  // typed into TextScaling after Open; "" leaves the analysis' scale
    // What each step says: "" for success, otherwise a part of its failure message.
    const char* open;
    const char* plot;
    const char* iso;
    // A part of the program the ISO pass wrote (when it succeeds).
    const char* program;
};

const Hazard kHazards[] = {
    // Values. A counted value beyond single precision cannot become an extent.
    {"value 1e39", [] { return LineFrom("1e39"); }, "",
     "the value 1e+39 at line 10 is beyond single precision", "", "", ""},
    {"value -1e39", [] { return LineFrom("-1e39"); }, "",
     "the value -1e+39 at line 10 is beyond single precision", "", "", ""},
    {"value 1e400", [] { return LineFrom("1e400"); }, "", "\"1e400\" is too large", "", "", ""},
    // The line is known as a number, whatever the message holds: a value that reads " line "
    // still gets the line it stands near.
    {"uncounted value 1e400 line 2", [] { return CircleAt("1e400 line 2"); }, "", "",
     "the number \"1e400 line 2\" is too large near line 7",
     "the number \"1e400 line 2\" is too large near line 7", ""},
    // A NUL in the flags is shown as the other messages show it, and cuts nothing short.
    {"polyline flags with a NUL",
     [] {
         return Drawing(Pairs({{"0", "POLYLINE"}, {"70", std::string("1e10\0x", 6)}}) +
                        Pairs({{"0", "VERTEX"}, {"10", "1"}, {"0", "SEQEND"}}));
     },
     "", "", "polyline flags \"1e10\\x00x\" at line 8 are out of range",
     "polyline flags \"1e10\\x00x\" at line 8 are out of range", ""},
    // Where nothing counts it, 1e39 gets as far as the canvas and the program, which say so.
    {"uncounted value 1e39", [] { return CircleAt("1e39"); }, "", "",
     "canvas x 1e+39 is beyond single precision", "the coordinate 1e+39 cannot be written", ""},
    // Not numbers: the leading number of a text without one is 0.
    {"value nan", [] { return LineFrom("nan"); }, "", "", "", "",
     "N00002 G00 X0000.000 Y0002.000;"},
    {"value inf", [] { return LineFrom("inf"); }, "", "", "", "",
     "N00002 G00 X0000.000 Y0002.000;"},
    {"value +1", [] { return LineFrom("+1"); }, "", "", "", "", "N00002 G00 X0001.000 Y0002.000;"},
    // Spaces are skipped anywhere: 1.0E 20 is 1e20, far beyond what a program may carry.
    {"value 1.0E 20", [] { return LineFrom("1.0E 20"); }, "", "", "",
     "the coordinate 1e+20 cannot be written", ""},
    {"value 15,5", [] { return LineFrom("15,5"); }, "", "", "", "", "G00 X0015.500 Y0002.000;"},

    // Group codes.
    {"code empty", [] { return LineWithCode(""); }, "", "group code \"\" at line 7 is not a number",
     "", "", ""},
    {"code x", [] { return LineWithCode("x"); }, "", "group code \"x\" at line 7 is not a number",
     "", "", ""},
    {"code 010", [] { return LineWithCode("010"); }, "", "", "", "", "G00 X0007.000 Y0002.000;"},
    // A number, but no code that any handler knows: X1 stays 0.
    {"code 99999999999", [] { return LineWithCode("99999999999"); }, "", "", "", "",
     "G00 X0000.000 Y0002.000;"},

    // Size and bytes.
    // One line longer than any drawing's: the reader stops there, its memory flat.
    {"a 20 MB single line", [] { return std::string(k20MB, 'x'); }, "",
     "line 1 is longer than 16 MiB", "", "", ""},
    // A file without CR: one line, which ends the file after a code line. The reader's message,
    // then the Open fails (before, an empty program replaced the previous one).
    {"an LF-only drawing",
     [] {
         std::string text = LineFrom("1");
         std::string lfOnly;
         for (const char c : text) {
             if (c != '\r') lfOnly += c;
         }
         return lfOnly;
     },
     "", "the file ends after the group code at line 1, without its value", "", "", ""},
    {"a CR/LF drawing cut after a code line",
     [] {
         return Pairs({{"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "LINE"}}) + "10\r\n";
     },
     "", "the file ends after the group code at line 7, without its value", "", "", ""},
    {"a 15 MB text value",
     [] {
         return Drawing(Pairs({{"0", "TEXT"}, {"1", std::string(k15MB, 't')}, {"10", "1"}}) +
                        Pairs({{"0", "LINE"}, {"11", "5"}}));
     },
     "", "", "", "", "N00003 G01 X0005.000 Y0000.000;"},
    {"a 20 MB text value",
     [] {
         return Drawing(Pairs({{"0", "TEXT"}, {"1", std::string(k20MB, 't')}, {"10", "1"}}));
     },
     "", "line 8 is longer than 16 MiB", "", "", ""},
    // A NUL ends the leading number like any other letter; in a kind it is just a character.
    {"NUL in a value",
     [] {
         return LineFrom(
             std::string("1\0"
                         "9",
                         3));
     },
     "", "", "", "", "G00 X0001.000 Y0002.000;"},
    // A code of NULs after the end: the message shows them instead of ending at the first.
    {"NUL bytes as a code", [] { return LineFrom("1") + std::string("\0\0\0\r\n5\r\n", 7); }, "",
     "group code \"\\x00\\x00\\x00\" at line 21 is not a number", "", "", ""},
    {"NUL in a kind",
     [] {
         return Drawing(Pairs({{"0", std::string("LI\0NE", 5)}, {"10", "1"}}));
     },
     "", "", "", "", "N00002 M02; # program end "},
    // A line also ends at a lone CR.
    {"lone CR line ends",
     [] {
         std::string text = LineFrom("1");
         std::string crOnly;
         for (std::size_t i = 0; i < text.size(); ++i) {
             if (!(text[i] == '\n' && i > 0 && text[i - 1] == '\r')) crOnly += text[i];
         }
         return crOnly;
     },
     "", "", "", "", "N00003 G01 X0003.000 Y0004.000;"},
    // A CR inside a value makes a line of its own: from there codes and values change places.
    {"a lone CR inside a value", [] { return LineFrom("1\r5"); }, "",
     "group code \"ENDSEC\" at line 19 is not a number", "", "", ""},
    // A million vertices: block numbers go on past N99999.
    {"1e6 VERTEX entities", [] { return OpenPolyline(1000000); }, "", "", "", "",
     "N1000001 G01 X0999.000 Y0999.000;\r\nN1000002 M02; # program end \r\n"},

    // Names and the view.
    {"empty layer name",
     [] {
         return Drawing(Pairs({{"0", "LINE"}, {"8", ""}, {"11", "1"}, {"21", "1"}}));
     },
     "", "", "", "", "N00003 G01 X0001.000 Y0001.000;"},
    {"TextScaling 1e39", [] { return LineFrom("1"); }, "1e39", "",
     "the display scale 1e+39 is beyond single precision",
     "the display scale 1e+39 is beyond single precision", ""},
};

void ExpectOutcome(const std::string& failure, const char* expected, const char* step) {
    if (*expected == 0) {
        EXPECT_EQ(failure, "") << step << " should succeed";
    } else {
        EXPECT_NE(failure.find(expected), std::string::npos)
            << step << " should fail saying \"" << expected << "\", but said \"" << failure << "\"";
    }
}

TEST(InputHazards, EachGivesItsDocumentedResultOrAClearFailure) {
    for (const Hazard& hazard : kHazards) {
        SCOPED_TRACE(hazard.name);
        const std::string drawing = hazard.drawing();
        const testing::Road road = testing::RunRoad(drawing, false, hazard.scaleText);
        EXPECT_EQ(road.problem, "");
        ExpectOutcome(road.openFailure, hazard.open, "Open");
        if (!road.openFailure.empty()) continue;
        ExpectOutcome(road.plotFailure, hazard.plot, "the plot pass");
        ExpectOutcome(road.isoFailure, hazard.iso, "the ISO pass");
        if (*hazard.program) {
            EXPECT_NE(road.program.find(hazard.program), std::string::npos)
                << road.program.substr(0, 400);
        }
    }
}

}  // namespace
}  // namespace orvalia
