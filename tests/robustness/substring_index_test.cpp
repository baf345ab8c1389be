#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dxf/substring_index.h"

namespace orvalia {
namespace {

TEST(SubstringIndex, AgreesWithASearchOfTheWholeText) {
    // Layer lists of short names over a few letters, with the CR LF between them and line
    // feeds inside names, asked for every kind of piece: whole names, parts, pieces across
    // the line ends, and texts that are not there.
    std::mt19937 random(8);
    const std::string letters = "ab\n0";
    for (int round = 0; round < 200; ++round) {
        SubstringIndex index;
        std::string text;
        for (int name = 0; name < 30; ++name) {
            std::string piece;
            const int length = static_cast<int>(random() % 6);
            for (int k = 0; k < length; ++k) piece += letters[random() % letters.size()];
            const std::string added = piece + "\r\n";
            index.Append(added);
            text += added;
            for (int ask = 0; ask < 20; ++ask) {
                std::string query;
                if (ask % 2 == 0 && !text.empty()) {
                    const std::size_t from = random() % text.size();
                    query = text.substr(from, random() % 8);
                } else {
                    const int size = static_cast<int>(random() % 7);
                    for (int k = 0; k < size; ++k) query += letters[random() % letters.size()];
                }
                ASSERT_EQ(index.Contains(query), text.find(query) != std::string::npos)
                    << "query \"" << query << "\" in \"" << text << "\"";
            }
        }
    }
}

TEST(SubstringIndex, TheEmptyTextOccursEverywhere) {
    SubstringIndex index;
    EXPECT_TRUE(index.Contains(""));
    EXPECT_FALSE(index.Contains("0"));
    index.Append("WALLS\r\n");
    EXPECT_TRUE(index.Contains("ALL"));
    EXPECT_TRUE(index.Contains("S\r\n"));
    EXPECT_FALSE(index.Contains("WALLS2"));
}

}  // namespace
}  // namespace orvalia
