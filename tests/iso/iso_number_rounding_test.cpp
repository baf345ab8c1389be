#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "iso/iso_number.h"

namespace orvalia {
namespace {

// IsoNumber worked out from the exact decimal expansion of the double (to_chars with enough
// digits gives every digit it holds), rounded by hand: halves away from zero.
std::string ExactIsoNumber(double value) {
    char text[1200];
    const char* end =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed, 1100)
            .ptr;
    std::string digits(static_cast<const char*>(text), end);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1, 3);
    const std::string rest = digits.substr(point + 4);
    const bool up = rest[0] >= '5';  // a first dropped digit of 5 or more: half or above
    std::string kept = whole + fraction;
    if (up) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i - 1];
    }
    whole = kept.substr(0, kept.size() - 3);
    fraction = kept.substr(kept.size() - 3);
    while (whole.size() < 4) whole.insert(whole.begin(), '0');
    const bool zero = whole.find_first_not_of('0') == std::string::npos && fraction == "000";
    return (value < 0 && !zero ? "-" : "") + whole + "." + fraction;
}

TEST(IsoNumber, RoundsAsTheExactValueDoesNearAndFarFromHalves) {
    std::uint64_t seed = 11;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 11;
    };
    for (int i = 0; i < 20000; ++i) {
        // Thousandths and halves of them at every magnitude, a few units in the last place
        // apart, and values of no pattern at all.
        const double scale = std::pow(10.0, static_cast<double>(next() % 13) - 4);
        const double base = static_cast<double>(next() % 1000000) * scale;
        double value = base;
        switch (i % 4) {
            case 0:
                value = std::nearbyint(base * 2000) / 2000;
                break;  // on a half
            case 1:
                value = std::nearbyint(base * 1000) / 1000;
                break;  // on a thousandth
            case 2:
                value = static_cast<double>(next()) * 0x1p-53 * 1e9;
                break;
            default:
                break;
        }
        for (int ulps = static_cast<int>(next() % 5); ulps > 0; --ulps) {
            value = std::nextafter(value, next() % 2 ? 1e300 : -1e300);
        }
        if (next() % 2) value = -value;
        if (!(std::fabs(value) < kLargestIsoValue)) continue;
        SCOPED_TRACE(value);
        ASSERT_EQ(IsoNumber(value), ExactIsoNumber(value));
    }
}

TEST(IsoNumber, ExactHalvesAtTheEdgesOfTheRange) {
    for (const double value : {0.0005, 0.0625, 1.0625, 4503599627.3705, 999999999999.9375,
                               999999999999.5, 1e-300, 0.00049999999999999999}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(IsoNumber(value), ExactIsoNumber(value));
        EXPECT_EQ(IsoNumber(-value), ExactIsoNumber(-value));
    }
}

}  // namespace
}  // namespace orvalia
