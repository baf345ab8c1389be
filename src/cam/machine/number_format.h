#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace orvalia::cam {

// How a profile writes a number: `decimals` after the point, rounded to nearest with halves
// away from zero (by the value the double really holds); at least `integerDigits` before it,
// zero padded; trailing zeros of the fraction, and then a bare point, dropped when `trimZeros`;
// at most `maxDigits` digits in all, padding and decimals counted (0: no limit). A minus sign
// only for a value that does not round to zero; always "." whatever the locale.
struct NumberFormat {
    int decimals = 3;
    int integerDigits = 1;
    bool trimZeros = false;
    int maxDigits = 0;
    friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};

inline constexpr int kMostDecimals = 6;
// A value is written only while |value| * 10^decimals stays below this: every half of the last
// place is still a double there (below 2^52), which the rounding relies on. At three decimals
// that is 1e12, where the exact road's number format stops too (a kilometre is 1e6 mm).
inline constexpr double kLargestProgramUnits = 1e15;

// Appends `value` in `format` and returns the value as written (the double nearest the decimal
// text). NaN, infinities, values too large (see above) and values that need more digits than the
// format allows are a Failure naming `what` ("X", "F").
double AppendNumber(std::string& out, double value, const NumberFormat& format,
                    const char* what = "");
// The most characters a number takes in `format`: a sign, 15 digits below kLargestProgramUnits
// or the padding, a point and the decimals (those beyond kMostDecimals are not written).
constexpr std::size_t NumberRoom(const NumberFormat& format) {
    return 2 + kMostDecimals + static_cast<std::size_t>(std::max(format.integerDigits, 16));
}
// AppendNumber's text written at `out`, which has NumberRoom(format) characters of room;
// returns where the text ends and puts the value as written into `written`.
char* WriteNumber(char* out, double value, const NumberFormat& format, const char* what,
                  double& written);
std::string FormatNumber(double value, const NumberFormat& format, const char* what = "");

}  // namespace orvalia::cam
