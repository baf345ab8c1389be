#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

namespace number_text {

// Whether the padding of `format` fits eight digits beside its decimals (on a machine that
// keeps the lowest byte of a word first, as the digits below are laid out).
constexpr bool FitsEightDigits(const NumberFormat& format, int decimals) {
    return std::endian::native == std::endian::little && format.integerDigits <= 8 - decimals;
}

// The text of units / 10^decimals below 10^8 at `out` (NumberRoom of room), in a format that
// FitsEightDigits, with no loop and no branch on the number of digits: the digits of units,
// zero padded to eight, hold every part of the text in its place. Null where the text needs
// more digits than the format allows.
inline char* EightDigits(char* out, bool negative, std::uint64_t units, const NumberFormat& format,
                         int decimals) {
    // The digits as bytes of 0 to 9, the most significant in the lowest byte: the halves,
    // quarters and digits split in their lanes at once, by products with the inverses of 100
    // (10486 / 2^20) and 10 (103 / 2^10), exact below 10^4 and 100.
    const auto x = static_cast<std::uint32_t>(units);
    std::uint64_t v = (x / 10000) | (static_cast<std::uint64_t>(x % 10000) << 32);
    std::uint64_t t = ((v * 10486) >> 20) & 0x0000007F0000007Full;
    v = t | ((v - t * 100) << 16);
    t = ((v * 103) >> 10) & 0x000F000F000F000Full;
    const std::uint64_t digits = t | ((v - t * 10) << 8);
    // Leading zeros are the low bytes that are zero, trailing ones the high bytes.
    const int length = 8 - std::countr_zero(digits) / 8;
    const int integerLength = length - decimals > 1 ? length - decimals : 1;
    const int width = integerLength < format.integerDigits ? format.integerDigits : integerLength;
    int fractionLength = decimals;
    if (format.trimZeros) fractionLength -= std::min(decimals, std::countl_zero(digits) / 8);
    if (format.maxDigits > 0 && width + fractionLength > format.maxDigits) return nullptr;
    // The integer part and then the fraction shifted down to the lowest bytes and stored whole
    // (in registers: a store of the digits read back at another offset would wait for it).
    const std::uint64_t ascii = digits | 0x3030303030303030ull;
    const std::uint64_t integer = ascii >> (8 * (8 - decimals - width));  // width >= 1
    char* p = out;
    if (negative) *p++ = '-';
    std::memcpy(p, &integer, 8);
    p += width;
    if (fractionLength > 0) {
        const std::uint64_t fraction = ascii >> (8 * (8 - decimals));  // decimals >= 1 here
        *p = '.';
        std::memcpy(p + 1, &fraction, 8);
        p += 1 + fractionLength;
    }
    return p;
}

}  // namespace number_text

// One format set up for the many numbers of a program: WriteNumber's text, with the common
// case (units that fit eight digits, off the half of the last place) inline.
class NumberWriter {
  public:
    explicit NumberWriter(const NumberFormat& format)
        : format_(format),
          decimals_(std::clamp(format.decimals, 0, kMostDecimals)),
          scale_(kScales[decimals_]),
          short_(number_text::FitsEightDigits(format, decimals_)) {}

    const NumberFormat& Format() const { return format_; }

    char* Write(char* out, double value, const char* what, double& written) const {
        // |value| * 10^decimals below 10^8 - 1 has units of eight digits at most however it
        // rounds; NaN is not below it. Its units as WriteNumber finds them off a half.
        const double t = std::fabs(value) * scale_;
        if (short_ && t < 99999999.0) {
            const auto whole = static_cast<std::uint64_t>(t);
            const double fraction = t - static_cast<double>(whole);
            if (fraction != 0.5) {
                const std::uint64_t units = whole + (fraction > 0.5);
                const bool negative = value < 0 && units != 0;
                if (char* end =
                        number_text::EightDigits(out, negative, units, format_, decimals_)) {
                    written = static_cast<double>(units) / scale_;
                    if (negative) written = -written;
                    return end;
                }
            }
        }
        return WriteNumber(out, value, format_, what, written);
    }

  private:
    static constexpr double kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    NumberFormat format_;
    int decimals_;
    double scale_;  // 10^decimals, exact
    bool short_;
};

}  // namespace orvalia::cam
