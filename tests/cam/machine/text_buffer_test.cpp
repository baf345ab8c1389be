#include "cam/machine/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace orvalia::cam {
namespace {

// Text written beyond the end through one Room and then more room asked for: the buffer grows
// with the uncommitted text kept, as a block that outgrows its room would need it.
TEST(TextBuffer, GrowingKeepsTextWrittenButNotYetCommitted) {
    TextBuffer text;
    std::string expected;
    for (int block = 0; block < 500; ++block) {
        const std::string words(static_cast<std::size_t>(block % 37) + 1,
                                static_cast<char>('a' + block % 26));
        char* at = text.Room(8);
        std::memcpy(at, "N", 1);
        at = text.Room(at + 1, words.size() + 2);  // may move the text
        std::memcpy(at, words.data(), words.size());
        std::memcpy(at + words.size(), "\r\n", 2);
        text.Commit(at + words.size() + 2);
        expected += "N" + words + "\r\n";
        ASSERT_EQ(text.View(), expected);
    }
    const TextBuffer copy = text;
    TextBuffer moved = std::move(text);
    EXPECT_EQ(copy.View(), expected);
    EXPECT_EQ(moved.View(), expected);
    EXPECT_TRUE(text.empty());  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
    moved.Truncate(2);
    moved.Append("x");
    EXPECT_EQ(moved.View(), "Nax");
}

}  // namespace
}  // namespace orvalia::cam
