#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "cam/machine/number_format.h"
#include "cam/machine/profile.h"
#include "iso/iso_number.h"
#include "platform/failure.h"

namespace orvalia::cam {
namespace {

struct NumberCase {
    double value;
    const char* text;
};

// The iso profile's format must write what the exact road's does, value for value.
TEST(NumberFormat, IsoProfileWritesWhatTheExactRoadWrites) {
    const NumberFormat iso = BuiltInProfile("iso").numbers;
    const double values[] = {12.3456,        -12.5,      12345.6789, 0,       -0.0,
                             0.0005,         -0.0005,    10,         -2,      1.5,
                             999.9996,       -9999.9999, 0.0625,     -0.0625, 0.3125,
                             0.1875,         2.5625,     12345.0625, -1.9375, -8.9e-15,
                             -0.0004999,     0.00049999, 1.0005,     2.0005,  123456789.25,
                             999999999999.5, 1e-300,     -1e-300};
    for (const double value : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FormatNumber(value, iso), IsoNumber(value));
    }
    std::uint64_t seed = 5;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 11;
    };
    for (int i = 0; i < 20000; ++i) {
        // On halves of a thousandth, a few units in the last place off them, and anywhere.
        const double scale = std::pow(10.0, static_cast<double>(next() % 13) - 4);
        double value = static_cast<double>(next() % 1000000) * scale;
        if (i % 3 == 0) value = std::nearbyint(value * 2000) / 2000;
        if (i % 3 == 1)
            value = std::nextafter(std::nearbyint(value * 2000) / 2000, (i & 4) ? 0.0 : 1e300);
        if (!(value < 1e12)) continue;
        SCOPED_TRACE(value);
        ASSERT_EQ(FormatNumber(value, iso), IsoNumber(value));
        ASSERT_EQ(FormatNumber(-value, iso), IsoNumber(-value));
        // The value returned is what a reader of the text gets.
        if (value >= 1e11) continue;  // beyond four decimals' reach
        std::string text;
        const double written = AppendNumber(text, -value, {4, 1, true, 0});
        double read = 0;
        std::from_chars(text.data(), text.data() + text.size(), read);
        ASSERT_EQ(written, read) << text;
    }
}

TEST(NumberFormat, TrimmedShortAndLongFormats) {
    struct Case {
        double value;
        NumberFormat format;
        const char* text;
    } cases[] = {
        {12.5, {3, 1, true, 8}, "12.5"},
        {12, {3, 1, true, 8}, "12"},
        {0, {3, 1, true, 8}, "0"},
        {-0.0004, {3, 1, true, 8}, "0"},
        {0.0625, {3, 1, true, 8}, "0.063"},
        {-0.0625, {3, 1, true, 8}, "-0.063"},
        {99999.999, {3, 1, true, 8}, "99999.999"},
        {0.25, {3, 1, false, 0}, "0.250"},
        {1.23456, {4, 1, true, 0}, "1.2346"},
        {1.00005, {4, 1, true, 0}, "1.0001"},  // the double lies above the half
        {0.03125, {4, 1, true, 0}, "0.0313"},  // an exact half: away from zero
        {2.5, {0, 1, false, 0}, "3"},
        {-2.5, {0, 1, false, 0}, "-3"},
        {7, {2, 3, false, 0}, "007.00"},
        {0.0000015, {6, 1, true, 0}, "0.000002"},
        // Around eight digits in all, and padding to the width of eight digits and beyond it.
        {99999.9994, {3, 1, false, 0}, "99999.999"},
        {99999.9996, {3, 1, false, 0}, "100000.000"},
        {-99999.9996, {3, 1, true, 0}, "-100000"},
        {-1.25, {3, 5, false, 0}, "-00001.250"},
        {-1.25, {3, 6, false, 0}, "-000001.250"},
        {1.25, {3, 20, true, 0}, "00000000000000000001.25"},
        {0.5, {0, 8, false, 0}, "00000001"},
        {0.0004, {3, 4, false, 0}, "0000.000"},
        {120.0, {6, 2, true, 0}, "120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatNumber(c.value, c.format), c.text);
    }
}

// grbl keeps eight digits of a number and drops the rest without a word: a value that needs
// more is a failure, never a shortened number.
TEST(NumberFormat, ValueNeedingMoreDigitsThanAllowedIsAFailure) {
    const NumberFormat grbl = BuiltInProfile("grbl-mill").numbers;
    for (const double value : {123456.789, -100000.001, 12345678.9, 99999.9996 + 0.002}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(FormatNumber(value, grbl, "X"), Failure);
    }
    const NumberFormat padded{3, 4, false, 8};
    EXPECT_EQ(FormatNumber(12345.5, padded), "12345.500");
    EXPECT_EQ(FormatNumber(12345678, grbl), "12345678");
    EXPECT_THROW(FormatNumber(123456.5, padded), Failure);
    try {
        FormatNumber(123456.789, grbl, "X");
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(),
                     "the X value 123456.789 needs more than 8 digits, more than the profile's "
                     "number format allows");
    }
}

TEST(NumberFormat, ValueThatCannotBeWrittenIsAFailure) {
    const double inf = std::numeric_limits<double>::infinity();
    const NumberFormat iso = BuiltInProfile("iso").numbers;
    for (double value : {std::nan(""), inf, -inf, 1e12, -1e12, 1e300}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(FormatNumber(value, iso), Failure);
    }
    EXPECT_THROW(FormatNumber(1e9, {6, 1, false, 0}), Failure);
    EXPECT_NO_THROW(FormatNumber(std::nextafter(1e12, 0.0), iso));
}

}  // namespace
}  // namespace orvalia::cam
