/*
 * Checks how raw DXF bytes become code and value pairs, and how the numbers in those pairs are
 * read. A Reading holds a byte string and everything a pass needs; each ReadGroupPair call leaves
 * its result in the shared state's CurrentPair, so a test must take or compare a pair before the
 * next call overwrites it. Input that breaks off is checked through both the thrown Failure and
 * the message the window collects. The group code, leading number and NearLine tests work on bare
 * texts or pairs without a reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "dxf/leading_number.h"
#include "dxf/reading.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

using testing::FakeWindow;
using testing::Pairs;

// Reads `bytes` pair by pair, as a pass would, collecting code|value texts.
struct Reading {
    // Members are initialised in the order they are declared, not as listed here: bytes must stay
    // above input, which is built from it, and pass must stay last.
    explicit Reading(std::string text) : bytes(std::move(text)), input(MemorySource(bytes)) {}
    std::string bytes;
    Main state;
    FakeWindow window;
    testing::MemoryFiles files;
    NullCanvas canvas{7212, 4812};
    GroupReader input;
    Pass pass{state, window, canvas, input};

    // A failure thrown midway loses the pairs gathered so far, so a test that needs them runs its
    // own loop.
    std::vector<std::string> All() {
        std::vector<std::string> pairs;
        while (!input.AtEnd()) {
            ReadGroupPair(pass);
            pairs.push_back(state.CurrentPair.code + "|" + state.CurrentPair.value);
        }
        return pairs;
    }
};

TEST(ReadGroupPair, TrimsSpacesAndTurnsTabsIntoSpaces) {
    // The tab before the 8 becomes a space and is then trimmed with the others, while the space
    // inside "Layer 1" stays.
    Reading r("  10\r\n1.5\r\n\t8\r\n\tLayer 1 \r\n");
    EXPECT_EQ(r.All(), (std::vector<std::string>{"10|1.5", "8|Layer 1"}));
    EXPECT_TRUE(r.window.messages.empty());
}

TEST(ReadGroupPair, LinesEndAtCrOrCrLfAndALoneLfBelongsToTheLine) {
    // The lone CR ends "1", but the LF after B follows no CR and stays in the value. The closing
    // CR does not start another, empty line.
    Reading r("1\rA\r\n2\r\nB\nC\r");
    EXPECT_EQ(r.All(), (std::vector<std::string>{"1|A", "2|B\nC"}));
}

TEST(ReadGroupPair, CrLfSplitAcrossTheBufferEndIsOneLineEnd) {
    // The value's CR is the last byte of the reader's first buffer, the LF the next one.
    const std::string value(GroupReader::kBufferSize - 4, 'x');
    // The code line takes 3 bytes and the value kBufferSize - 4, so kBufferSize - 1 bytes stand
    // before the CR. Were the LF not joined to it, an LF would turn up in the text after it and
    // the pair "0|A" would not match.
    Reading r("5\r\n" + value + "\r\n0\r\nA\r\n");
    EXPECT_EQ(r.All(), (std::vector<std::string>{"5|" + value, "0|A"}));
}

TEST(ReadGroupPair, LinesLongerThanTheBufferArriveWhole) {
    // That is 3145745 characters. The last value, B, has no line end, so the end of the input must
    // finish a line as well.
    const std::string value(3 * (1 << 20) + 17, '7');
    Reading r("1\r\n" + value + "\r\n2\r\nB");
    EXPECT_EQ(r.All(), (std::vector<std::string>{"1|" + value, "2|B"}));
}

// A file whose last line is a code line: the reader's message once, then the read fails, so
// that the command reading stops after the message box. An LF-only file is one such line.
TEST(ReadGroupPair, FileEndingAfterACodeLineShowsTheMessageThenFails) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> before;  // the pairs read before
        std::int64_t line;
    };
    const Case cases[] = {
        {"a code after EOF", Pairs({{"0", "EOF"}}) + "999\r\n", {"0|EOF"}, 3},
        {"an empty last line", Pairs({{"0", "EOF"}}) + "\r\n", {"0|EOF"}, 3},
        {"an LF-only file", "  0\nSECTION\n\t2\nENTITIES\n", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reading r(c.text);
        // Declared outside the try so that the pairs read before the failure can still be compared
        // after it.
        std::vector<std::string> pairs;
        try {
            while (!r.input.AtEnd()) {
                ReadGroupPair(r.pass);
                pairs.push_back(r.state.CurrentPair.code + "|" + r.state.CurrentPair.value);
            }
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), "the file ends after the group code at line " +
                                          std::to_string(c.line) +
                                          ", without its value: an ASCII DXF file with CR/LF "
                                          "line ends is needed");
            EXPECT_EQ(failure.Line(), c.line);
        }
        EXPECT_EQ(pairs, c.before);
        ASSERT_EQ(r.window.messages.size(), 1u);
        EXPECT_EQ(r.window.messages[0],
                  "File Error: \r\n The file has to be in ASCII-format and the CR/LF\r\n"
                  " must be used (windows, not unix text file)");
        // The value is emptied on failure, so the "EOF" of the pair before cannot be taken for the
        // value of the unfinished one.
        EXPECT_EQ(r.state.CurrentPair.value, "");
    }
}

// NearLine goes by the line a failure carries, not by its words: a value quoted in the message
// may well read " line ".
TEST(NearLine, AddsTheLineOnlyToAFailureOfTheDrawingThatHasNone) {
    GroupPair last;
    last.line = 7;
    struct Case {
        const char* name;
        Failure failure;
        std::string message;
        std::optional<std::int64_t> line;
    };
    const Case cases[] = {
        {"no line", Failure("the number \"1e400 line 2\" is too large"),
         "the number \"1e400 line 2\" is too large near line 7", 7},
        {"its own line", Failure("group code \"x\" at line 3 is not a number", 3),
         "group code \"x\" at line 3 is not a number", 3},
        {"the disk", Failure("cannot write \"OUT.ISO\": No space left", Failure::Cause::System),
         "cannot write \"OUT.ISO\": No space left", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Failure near = NearLine(c.failure, last);
        EXPECT_EQ(near.what(), c.message);
        EXPECT_EQ(near.Line(), c.line);
    }
}

TEST(ReadGroupPair, ReadingAtTheEndIsAFailure) {
    Reading empty("");
    EXPECT_THROW(ReadGroupPair(empty.pass), Failure);
    Reading r(Pairs({{"0", "EOF"}}));
    r.All();
    EXPECT_THROW(ReadGroupPair(r.pass), Failure);
}

TEST(SkipToEntities, StopsAtTheFirstValueEntitiesWhateverItsCode) {
    // "entities" does not match because case counts, while "ENTITIES " does once trimmed. The LINE
    // pair must still be unread afterwards.
    Reading r(Pairs({{"0", "SECTION"}, {"2", "entities"}, {"9", "ENTITIES "}, {"0", "LINE"}}));
    SkipToEntities(r.pass);
    EXPECT_EQ(r.state.CurrentPair.code, "9");
    EXPECT_EQ(r.state.CurrentPair.value, "ENTITIES");
    EXPECT_FALSE(r.input.AtEnd());
}

TEST(SkipToEntities, WithoutEntitiesReadsToTheEndAndKeepsTheLastPair) {
    Reading r(Pairs({{"0", "SECTION"}, {"2", "HEADER"}, {"0", "EOF"}}));
    SkipToEntities(r.pass);
    EXPECT_TRUE(r.input.AtEnd());
    EXPECT_EQ(r.state.CurrentPair.value, "EOF");
}

TEST(GroupCode, ComparesNumericallyAndRefusesTextThatIsNoNumber) {
    struct Case {
        std::string code;
        int expected;  // kNoGroupCode: a number equal to no code
        bool failure;
    };
    // Codes compare as numbers, so "010" and "1e1" both give 10. A number that is no whole number
    // or is out of range gives kNoGroupCode instead of failing. "1 0" is refused, although
    // LeadingNumber would skip such a space.
    const Case cases[] = {
        {"010", 10, false},
        {"0", 0, false},
        {"-1", -1, false},
        {"+8", 8, false},
        {"1e1", 10, false},
        {"10.5", kNoGroupCode, false},
        {"99999999999", kNoGroupCode, false},
        {"", 0, true},
        {"x", 0, true},
        {"nan", 0, true},
        {"1 0", 0, true},
        {"0x10", 0, true},
        {"1e999", kNoGroupCode, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        GroupPair pair;
        pair.code = c.code;
        pair.line = 7;
        // Stands outside the try: text that is no number must pass here without an exception, and
        // the failure comes only when GroupCode is asked.
        ParseGroupCode(pair);
        if (c.failure) {
            try {
                GroupCode(pair);
                ADD_FAILURE() << "no failure";
            } catch (const Failure& failure) {
                EXPECT_NE(std::string(failure.what()).find("line 7"), std::string::npos);
            }
        } else {
            EXPECT_EQ(GroupCode(pair), c.expected);
        }
    }
}

TEST(LeadingNumber, ReadsTheNumberAtTheStartOfTheText) {
    // Reading stops at the first character that cannot continue the number: "1.2.3" gives 1.2 and
    // "0x1A" gives 0. Text with no digits at the start gives 0, not a failure, and so does a value
    // too small for a double.
    const std::pair<const char*, double> cases[] = {
        {"12.5", 12.5},    {"-3", -3},      {"1.5E+02", 150},
        {"2e-05", 2e-05},  {"", 0},         {"abc", 0},
        {"7.5mm", 7.5},    {"1 000", 1000}, {"+1", 1},
        {"1.0E 20", 1e20}, {".5", 0.5},     {"-.5", -0.5},
        {"1.", 1},         {".", 0},        {"-", 0},
        {"1E", 1},         {"1.5E+", 1.5},  {"1.2.3", 1.2},
        {"nan", 0},        {"inf", 0},      {"  -  4 2", -42},
        {"1e-400", 0},     {"1e39", 1e39},  {"0x1A", 0},
        {"15.5", 15.5},    {"1E5E5", 1e5},  {"- 1 . 5 e - 1", -0.15},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LeadingNumber(text), expected);
    }
}

TEST(LeadingNumber, NumbersBeyondTheDoubleRangeAreAFailure) {
    // The value as a whole decides, not its exponent: 123456789e301 is about 1.2e309 and too
    // large, while 0.0001e310 below is 1e306 and fits. Nor does the count of digits matter, as 400
    // leading zeros before a 1 show.
    for (const char* text : {"1E400", "-1e400", "123456789e301", "0.0001e313"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(LeadingNumber(text), Failure);
    }
    EXPECT_EQ(LeadingNumber("0.0001e310"), 1e306);
    EXPECT_EQ(LeadingNumber(std::string(400, '0') + "1"), 1);
}

TEST(NormaliseDecimalComma, EveryCommaBecomesAPoint) {
    std::string text = "1,25 and A,B,";
    NormaliseDecimalComma(text);
    EXPECT_EQ(text, "1.25 and A.B.");
    EXPECT_EQ(LeadingNumber(text), 1.25);
}

}  // namespace
}  // namespace orvalia
