#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "dxf/leading_number.h"
#include "platform/failure.h"

namespace orvalia {
namespace {

// A plain number is converted where it stands; anything else takes the full scan. Where the
// two meet, the value must be the same.
TEST(LeadingNumber, PlainTextsAndTheirNeighboursReadAlike) {
    const std::pair<const char*, double> cases[] = {
        {"123.456789", 123.456789},
        {"-123.456789", -123.456789},
        {"+0.5", 0.5},
        {"1.5E+ 2", 150},    // spaces after the exponent's sign
        {"1.5E +2", 150},    // and before it
        {"1e5 0", 1e50},     // and inside the exponent's digits
        {"1 .5", 1.5},       // and before the point
        {"12.5 ", 12.5},     // a trailing space
        {"1.5e5x", 150000},  // a stop right after the exponent
        {"1.5ex", 1.5},      // an exponent letter without digits
        {"2.5E-", 2.5},      // or with a sign only
        {"3.e2", 300},       // a point without decimals before the exponent
        {"-.25e1", -2.5},
        {"0.0", 0},
        {"00012.50", 12.5},
        {"1e-320", 1e-320},  // subnormal, still in range
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LeadingNumber(text), expected);
    }
}

TEST(LeadingNumber, TheSignOfZeroIsKept) {
    for (const char* text : {"-0.0", "-0", "- 0.0", "-1e-400", "-1 e-400"}) {
        SCOPED_TRACE(text);
        const double value = LeadingNumber(text);
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(std::signbit(value));
    }
    EXPECT_FALSE(std::signbit(LeadingNumber("0.0")));
    EXPECT_FALSE(std::signbit(LeadingNumber("1e-400")));
}

TEST(LeadingNumber, OverflowFailsWhetherOrNotTheTextIsPlain) {
    for (const char* text : {"1e400", "1 e400", "-1e400", "+1e400", "1e4 00"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(LeadingNumber(text), Failure);
    }
}

// Spaces anywhere are skipped: a number with spaces put into it, read by the full scan, has
// the value that the plain text has.
TEST(LeadingNumber, SpacesPutAnywhereChangeNothing) {
    std::uint64_t seed = 7;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    for (int i = 0; i < 2000; ++i) {
        char text[64];
        const double value = static_cast<double>(next()) /
                             static_cast<double>(1 + next() % 100000) * (next() % 2 ? 1 : -1) *
                             std::pow(10.0, static_cast<double>(next() % 40) - 20);
        const auto format = next() % 3 == 0   ? std::chars_format::scientific
                            : next() % 2 == 0 ? std::chars_format::fixed
                                              : std::chars_format::general;
        char* end = std::to_chars(text, text + sizeof text, value, format).ptr;
        const std::string plain(text, end);
        std::string spaced = plain;
        for (int k = 1 + static_cast<int>(next() % 3); k > 0; --k) {
            spaced.insert(next() % (spaced.size() + 1), " ");
        }
        SCOPED_TRACE(plain + " / \"" + spaced + "\"");
        EXPECT_EQ(LeadingNumber(plain), value);
        EXPECT_EQ(LeadingNumber(spaced), value);
    }
}

}  // namespace
}  // namespace orvalia
