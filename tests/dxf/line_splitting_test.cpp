#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dxf/group_reader.h"
#include "dxf/reading.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

// The lines of `bytes` by the rule itself: a line ends at a CR, and an LF right after the CR
// belongs to the line end.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t cr = bytes.find('\r', at);
        if (cr == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, cr - at));
        at = cr + 1;
        if (at < bytes.size() && bytes[at] == '\n') ++at;
    }
    return lines;
}

// A source that hands out its bytes in pieces of changing size, as a pipe or a slow disk may.
class PieceSource final : public ByteSource {
  public:
    PieceSource(const std::string& bytes, std::uint64_t seed) : bytes_(bytes), seed_(seed) {}
    std::size_t Read(char* into, std::size_t size) override {
        seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t wanted = 1 + (seed_ >> 33) % 70000;
        const std::size_t n = std::min({size, wanted, bytes_.size() - at_});
        std::copy_n(bytes_.data() + at_, n, into);
        at_ += n;
        return n;
    }

  private:
    const std::string& bytes_;
    std::uint64_t seed_;
    std::size_t at_ = 0;
};

// Lines of every length from empty to past the 32 bytes a pair keeps inside and the 64 of a
// scan block, with CR, CR LF, lone LFs, blanks, tabs and commas, over several buffers.
std::string MixedLines(std::uint64_t seed, std::size_t size) {
    const char alphabet[] = "0123456789.-+Ee ABCXYZ\t,\n";
    std::string bytes;
    while (bytes.size() < size) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        std::size_t length = (seed >> 40) % 90;
        if ((seed >> 20) % 50 == 0) length = 200 + (seed >> 8) % 5000;
        for (std::size_t i = 0; i < length; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // Mostly the characters of a DXF file, now and then the odd ones.
            const std::size_t pick = (seed >> 33) % 100;
            bytes += pick < 90 ? alphabet[pick % 16] : alphabet[16 + pick % 9];
        }
        bytes += (seed >> 16) % 4 == 0 ? "\r" : "\r\n";
    }
    return bytes;
}

TEST(GroupReader, SplitsLinesAsTheRuleSaysAcrossBlocksAndBuffers) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::string bytes = MixedLines(seed, 3 * GroupReader::kBufferSize + 1000);
        if (seed == 2) bytes += "last line without an end";
        const std::vector<std::string> expected = ReferenceLines(bytes);
        for (bool pieces : {false, true}) {
            SCOPED_TRACE(pieces ? "read in pieces" : "read whole buffers");
            GroupReader input(pieces ? std::unique_ptr<ByteSource>(new PieceSource(bytes, seed))
                                     : MemorySource(bytes));
            std::size_t n = 0;
            bool allFound = true;
            while (!input.AtEnd()) {
                const std::string line(input.ReadLine());
                ASSERT_LT(n, expected.size());
                if (line != expected[n]) {
                    ADD_FAILURE() << "line " << n + 1 << ": \"" << line << "\" instead of \""
                                  << expected[n] << "\"";
                    allFound = false;
                    break;
                }
                // The hints may be too careful, never wrong.
                if (line.find('\t') != std::string::npos) {
                    EXPECT_TRUE(input.LineMayHoldTab());
                }
                if (line.find(',') != std::string::npos) {
                    EXPECT_TRUE(input.LineMayHoldComma());
                }
                EXPECT_EQ(input.LineNumber(), static_cast<std::int64_t>(n + 1));
                ++n;
            }
            if (allFound) {
                EXPECT_EQ(n, expected.size());
            }
        }
    }
}

// Pairs read through the buffer are trimmed, their tabs turned into spaces and their commas
// made points (where a handler asks for it) exactly as for a text that arrives alone.
TEST(ReadGroupPair, PairsAcrossBuffersReadAsTheyWouldAlone) {
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> expected;
    // The first buffer has neither tabs nor commas; they start in the second.
    for (int i = 0; bytes.size() < 3 * GroupReader::kBufferSize; ++i) {
        const bool odd = bytes.size() > GroupReader::kBufferSize && i % 7 == 0;
        const std::string value = odd ? "\t 1,5\t" + std::string(1 + i % 40, 'x') + " "
                                      : std::to_string(i) + ".25" + std::string(i % 45, 'y');
        const std::string code = i % 3 == 0 ? "  10" : i % 3 == 1 ? " 8" : "999";
        bytes += code + "\r\n" + value + "\r\n";
        std::string trimmed = odd ? "1,5\t" + std::string(1 + i % 40, 'x') : value;
        std::replace(trimmed.begin(), trimmed.end(), '\t', ' ');
        std::replace(trimmed.begin(), trimmed.end(), ',', '.');
        expected.emplace_back(code.substr(code.find_first_not_of(' ')), trimmed);
    }
    Main state;
    testing::FakeWindow window;
    NullCanvas canvas(7212, 4812);
    GroupReader input(MemorySource(bytes));
    Pass pass{state, window, canvas, input};
    std::size_t n = 0;
    while (!input.AtEnd()) {
        ReadGroupPair(pass);
        GroupPair& pair = state.CurrentPair;
        NormaliseDecimalComma(pair.value);
        ASSERT_LT(n, expected.size());
        ASSERT_EQ(std::string_view(pair.code), expected[n].first) << "pair " << n;
        ASSERT_EQ(std::string_view(pair.value), expected[n].second) << "pair " << n;
        ASSERT_EQ(GroupCode(pair), std::stoi(expected[n].first));
        ++n;
    }
    EXPECT_EQ(n, expected.size());
    EXPECT_TRUE(window.messages.empty());
}

TEST(PairText, CopiesAreIndependentAndCompareByText) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"short", "LINE"},
        {"eight characters", "12345678"},
        {"sixteen characters", "0123456789abcdef"},
        {"seventeen characters", "0123456789abcdefg"},
        {"longer than kept inside", std::string(PairText::kInline + 5, 'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairText a;
        a = c.text;
        PairText b = a;
        EXPECT_TRUE(a == b);
        EXPECT_EQ(std::string_view(b), c.text);
        PairText other;
        other = c.text + "!";
        EXPECT_FALSE(a == other);
        if (!c.text.empty()) {
            // Differing in the last character only.
            std::string last = c.text;
            last.back() ^= 1;
            other = last;
            EXPECT_FALSE(a == other);
        }
        b = "changed";
        EXPECT_EQ(std::string_view(a), c.text);
        EXPECT_EQ(a + "|", c.text + "|");
        EXPECT_EQ("|" + a, "|" + c.text);
    }
}

}  // namespace
}  // namespace orvalia
