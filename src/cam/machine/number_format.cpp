#include "cam/machine/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/failure.h"

namespace orvalia::cam {

namespace {

constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

std::string ShortText(double value) {
    char text[32];
    return {text,
            std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12).ptr};
}

// |value| * 10^decimals rounded to an integer, halves away from zero. The product t is the
// exact one rounded to nearest, and rounding keeps order; as every k + 1/2 below 2^53 is a
// double, the exact product lies on the same side of a half as t unless t is that half. Only
// then is the exact value needed: a true half is magnitude = odd / 2^(decimals + 1) (5^decimals
// must divide the numerator), anything else is settled by to_chars, which rounds correctly.
std::uint64_t RoundedUnits(double magnitude, int decimals) {
    const double scale = static_cast<double>(kPowersOfTen[decimals]);
    const double t = magnitude * scale;
    const double whole = std::floor(t);
    const double fraction = t - whole;
    const auto units = static_cast<std::uint64_t>(whole);
    if (fraction != 0.5) return units + (fraction > 0.5);
    const double halves = std::ldexp(magnitude, decimals + 1);  // exact: a power of two
    if (std::floor(halves) == halves && std::fmod(halves, 2) == 1) return units + 1;
    char text[64];
    const char* end =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed, decimals).ptr;
    std::uint64_t rounded = 0;
    for (const char* c = text; c != end; ++c) {
        if (*c != '.') rounded = rounded * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    return rounded;
}

// "the X value 1e+13", or "the value 1e+13".
std::string Named(const char* what, double value) {
    return std::string("the ") + what + (*what ? " value " : "value ") + ShortText(value);
}

}  // namespace

double AppendNumber(std::string& out, double value, const NumberFormat& format, const char* what) {
    const int decimals = format.decimals < 0               ? 0
                         : format.decimals > kMostDecimals ? kMostDecimals
                                                           : format.decimals;
    const double scale = static_cast<double>(kPowersOfTen[decimals]);
    if (!(std::fabs(value) * scale < kLargestProgramUnits)) {
        throw Failure(Named(what, value) + " cannot be written to the program");
    }
    const std::uint64_t units = RoundedUnits(std::fabs(value), decimals);
    const std::uint64_t unit = kPowersOfTen[decimals];

    char digits[24];
    char* integerEnd = std::to_chars(digits, digits + sizeof digits, units / unit).ptr;
    const auto integerLength = static_cast<int>(integerEnd - digits);
    char fraction[8];
    int fractionLength = decimals;
    std::uint64_t rest = units % unit;
    for (int i = decimals - 1; i >= 0; --i) {
        fraction[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    if (format.trimZeros) {
        while (fractionLength > 0 && fraction[fractionLength - 1] == '0') --fractionLength;
    }
    const int padding =
        integerLength < format.integerDigits ? format.integerDigits - integerLength : 0;
    // A bare "0" counts as the digit it is; zero padding and decimals count as digits too.
    const int total = padding + integerLength + fractionLength;
    if (format.maxDigits > 0 && total > format.maxDigits) {
        throw Failure(Named(what, value) + " needs more than " + std::to_string(format.maxDigits) +
                      " digits, more than the profile's number format allows");
    }
    if (value < 0 && units != 0) out += '-';
    out.append(static_cast<std::size_t>(padding), '0');
    out.append(digits, static_cast<std::size_t>(integerEnd - digits));
    if (fractionLength > 0) {
        out += '.';
        out.append(fraction, static_cast<std::size_t>(fractionLength));
    }
    // Both below 2^53, so exact, and their quotient rounded once: what a reader of the text gets.
    const double written = static_cast<double>(units) / scale;
    return value < 0 && units != 0 ? -written : written;
}

std::string FormatNumber(double value, const NumberFormat& format, const char* what) {
    std::string text;
    AppendNumber(text, value, format, what);
    return text;
}

}  // namespace orvalia::cam
