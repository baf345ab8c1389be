/*
 * Checks how a drawing's bytes become values, one step a test: bytes into lines, lines into
 * numbers, and texts into UTF-8. Line reading runs over a source that hands out a few bytes at a
 * time, so the result must not depend on where a read stops. Numbers have two readers, a quick one
 * for short decimals and ParseReal for the rest, and the tests hold the quick one to the same bits
 * or to declining.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cam/model/dxf_pairs.h"
#include "cam/model/text_decoding.h"
#include "dxf/group_reader.h"
#include "platform/failure.h"

namespace orvalia::cam {
namespace {

// Hands out at most `step` bytes a read and no size, so that lines and line ends cross the
// reader's buffer at every place.
class TrickleSource final : public ByteSource {
  public:
    TrickleSource(std::string bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}
    std::size_t Read(char* into, std::size_t size) override {
        // The least of the room offered, the step and what is left. Once all bytes are out this is
        // 0, which marks the end of the input, so a step of 0 would look like an empty source.
        const std::size_t n = std::min({size, step_, bytes_.size() - at_});
        std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    std::string bytes_;
    std::size_t step_;
    std::size_t at_ = 0;
};

std::string Lines(const std::string& bytes, std::size_t step, GroupReader::LineEnds ends) {
    GroupReader reader(std::make_unique<TrickleSource>(bytes, step), ends);
    // Brackets make empty lines visible: two line ends in a row show as [].
    std::string seen;
    while (!reader.AtEnd()) seen += "[" + std::string(reader.ReadLine()) + "]";
    return seen;
}

TEST(CamReading, AnyLineEndEndsALineWhereverTheBufferEnds) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string any;    // LineEnds::Any
        std::string exact;  // the exact road's: only CR and CR LF end a line
    };
    // An end of line closes a line and does not open another, so a final LF adds no [] while a
    // last line without an end, such as the d, still counts. With exact ends a lone LF is part of
    // the text, as in [\nb].
    const Case cases[] = {
        {"LF", "0\nLINE\n8\n", "[0][LINE][8]", "[0\nLINE\n8\n]"},
        {"CR LF", "0\r\nLINE\r\n", "[0][LINE]", "[0][LINE]"},
        {"CR", "0\rLINE\r", "[0][LINE]", "[0][LINE]"},
        {"mixed, and empty lines", "a\r\n\nb\r\rc\n\r\nd", "[a][][b][][c][][d]",
         "[a][\nb][][c\n][d]"},
        {"LF CR is two ends", "a\n\rb", "[a][][b]", "[a\n][b]"},
    };
    for (const Case& c : cases) {
        // A step of 1 parts each CR from its LF, and the pair must still end just one line; 1000
        // is longer than any of the texts and gives them in one read.
        for (std::size_t step : {1, 2, 3, 5, 64, 1000}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(step) + " bytes a read");
            EXPECT_EQ(Lines(c.bytes, step, GroupReader::LineEnds::Any), c.any);
            EXPECT_EQ(Lines(c.bytes, step, GroupReader::LineEnds::CrOrCrLf), c.exact);
        }
    }
}

TEST(CamReading, NumbersAreWholeNumbersOrFailuresNamingTheLine) {
    struct Good {
        const char* text;
        double value;
    };
    // Blanks and tabs around the number are allowed, and a single comma serves as the decimal
    // point: 3,25 is 3.25.
    for (const Good& g : {Good{"1.5", 1.5}, Good{"  -2 ", -2}, Good{"3,25", 3.25}, Good{"+4", 4},
                          Good{"1e3", 1000}, Good{".5", 0.5}, Good{"\t7\t", 7}}) {
        SCOPED_TRACE(g.text);
        EXPECT_EQ(ParseReal(g.text, 3), g.value);
    }
    // The whole text must be one finite number: trailing letters, a second separator or an
    // exponent without digits fail, and 1e400 fails for exceeding a double's range instead of
    // becoming infinity.
    for (const char* bad : {"", " ", "abc", "1.5x", "nan", "-inf", "infinity", "0x10", "1,2,3",
                            "1,5.0", "1 2", "--1", "1e", "1e400", "-1e400"}) {
        SCOPED_TRACE(bad);
        try {
            ParseReal(bad, 12);
            ADD_FAILURE() << "read as a number";
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(" at line 12 "), std::string::npos)
                << failure.what();
        }
    }
    EXPECT_EQ(ParseInteger(" 70 ", 1), 70);
    // A whole value written with a decimal point still passes as an integer; one with a fraction
    // throws and is not rounded.
    EXPECT_EQ(ParseInteger("2.0", 1), 2);
    EXPECT_THROW(ParseInteger("2.5", 1), Failure);
}

// The short decimals' word-wise reading gives what ParseReal gives, bit for bit, or leaves the
// text to it; whatever follows the text in its bytes.
TEST(CamReading, ShortDecimalsReadWordWiseAsParseRealReadsThem) {
    struct Case {
        std::string text;
        bool read;  // word-wise, else left to ParseReal
    };
    // 9007199254740992 is 2^53, up to which a double holds every whole number; the next one up is
    // left to ParseReal. The characters / and : stand just before 0 and just after 9 in ASCII, and
    // \xB1 is the digit 1 with its top bit set. That literal is split because \xB15 would be taken
    // as one escape.
    std::vector<Case> cases = {{"0", true},
                               {"-0", true},
                               {"-0.0", true},
                               {"5", true},
                               {".5", true},
                               {"-.5", true},
                               {"1186.846741", true},
                               {"-69.826808", true},
                               {"0.000001", true},
                               {"12345678901234.6", true},
                               {"123456789012345.6", false},
                               {"1234567890123456", true},
                               {"9007199254740992", true},
                               {"0000000000000001", true},
                               {"-9999999999999999", false},  // beyond 2^53
                               {"9007199254740993", false},
                               {"12345678901234567", false},
                               {"0.1234567890123456", false},
                               {"5.", false},
                               {".", false},
                               {"-", false},
                               {"", false},
                               {"+5", false},
                               {"1.5e3", false},
                               {"1,5", false},
                               {"1.2.3", false},
                               {"12a4", false},
                               {"1 2", false},
                               {"--1", false},
                               {"\xB1"
                                "5",
                                false},
                               {"5/", false},
                               {"5:", false}};
    // Every length and every place of the point, with digits that carry in each word.
    for (int n = 1; n <= 17; ++n) {
        for (int point = -1; point < n; ++point) {
            std::string text;
            for (int i = 0; i < n; ++i) text += i == point ? '.' : static_cast<char>('9' - i % 10);
            // The length n includes the point but not the sign. A point at the end is declined,
            // and so are 16 digits without a point, since they start with 98 and pass 2^53; 16
            // characters with a point hold only 15 digits and are read.
            const bool read = n <= 16 && point != n - 1 && (point >= 0 || n < 16);
            cases.push_back({text, read});
            cases.push_back({"-" + text, read});
        }
    }
    for (const Case& c : cases) {
        for (const char after : {'\n', '\r', '0', '.', ' ', '\xFF'}) {
            SCOPED_TRACE(c.text + " then " + std::to_string(static_cast<unsigned char>(after)));
            // The text is viewed inside a longer buffer, so whole words can be loaded past its
            // end. A following 0 or point would change the value if it were taken in.
            const std::string bytes = c.text + std::string(64, after);
            double fast = 0;
            ASSERT_EQ(ReadShortDecimal(std::string_view(bytes.data(), c.text.size()), &fast),
                      c.read);
            if (c.read) {
                // Bits are compared because == holds 0 and -0 equal, and the sign of -0 must
                // survive.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(fast),
                          std::bit_cast<std::uint64_t>(ParseReal(c.text, 1)));
            }
        }
    }
}

TEST(CamReading, TextsAreUtf8WhenValidElseTheirCodePage) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string codepage;
        std::string utf8;
    };
    // \xDF followed by a blank is no valid UTF-8, so the code page decides and gives the two bytes
    // C3 9F. The overlong C0 AF is refused as a whole, and then each of its bytes is converted on
    // its own. A \U+ escape takes four hex digits, so the t after 00E9 stays text.
    const Case cases[] = {
        {"plain", "Plate 1", "ANSI_1252", "Plate 1"},
        {"valid UTF-8 stays", "Ma\xC3\x9F", "ANSI_1252", "Ma\xC3\x9F"},
        {"Windows-1252", "Ma\xDF \x80", "ANSI_1252", "Ma\xC3\x9F \xE2\x82\xAC"},
        {"Latin-1 for other pages", "\xE9", "ANSI_874", "\xC3\xA9"},
        {"a \\U+ escape", "\\U+00E9t\\U+00E9", "ANSI_1252", "\xC3\xA9t\xC3\xA9"},
        {"a lone backslash", "a\\b", "", "a\\b"},
        {"an overlong form is no UTF-8", "\xC0\xAF", "ANSI_1252", "\xC3\x80\xC2\xAF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.bytes, c.codepage), c.utf8);
    }
}

}  // namespace
}  // namespace orvalia::cam
