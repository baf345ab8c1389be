#include "cam/machine/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    // t is below kLargestProgramUnits: the conversion truncates as std::floor would, and
    // inline rather than through the library.
    const auto units = static_cast<std::uint64_t>(t);
    const double fraction = t - static_cast<double>(units);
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

struct Digits {
    char* begin;         // the text ends where it was asked to
    int integerLength;   // digits before the point
    int fractionLength;  // digits after it (no point without them)
};

// "00" to "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the `count` lowest decimal digits of n backwards from p, two at a time.
char* DigitsBackwards(std::uint64_t n, int count, char* p) {
    for (; count >= 2; count -= 2) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (count > 0) *--p = static_cast<char>('0' + n % 10);
    return p;
}

// The digits of units / 10^Decimals, written backwards from `end`. A constant divisor lets the
// compiler multiply instead of divide.
template <int Decimals>
Digits FixedDigits(std::uint64_t units, bool trimZeros, char* end) {
    constexpr std::uint64_t unit = kPowersOfTen[Decimals];
    std::uint64_t whole = units / unit;
    std::uint64_t rest = units % unit;
    int fractionLength = Decimals;
    if (trimZeros) {
        while (fractionLength > 0 && rest % 10 == 0) {
            rest /= 10;
            --fractionLength;
        }
    }
    char* p = end;
    if (fractionLength > 0) {
        p = DigitsBackwards(rest, fractionLength, p);
        *--p = '.';
    }
    char* const point = p;
    while (whole >= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (whole % 100), 2);
        whole /= 100;
    }
    if (whole >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * whole, 2);
    } else {
        *--p = static_cast<char>('0' + whole);
    }
    return {p, static_cast<int>(point - p), fractionLength};
}

Digits DigitsOf(std::uint64_t units, int decimals, bool trimZeros, char* end) {
    switch (decimals) {
        case 0:
            return FixedDigits<0>(units, trimZeros, end);
        case 1:
            return FixedDigits<1>(units, trimZeros, end);
        case 2:
            return FixedDigits<2>(units, trimZeros, end);
        case 3:
            return FixedDigits<3>(units, trimZeros, end);
        case 4:
            return FixedDigits<4>(units, trimZeros, end);
        case 5:
            return FixedDigits<5>(units, trimZeros, end);
        default:
            return FixedDigits<6>(units, trimZeros, end);
    }
}

// "the X value 1e+13", or "the value 1e+13".
std::string Named(const char* what, double value) {
    return std::string("the ") + what + (*what ? " value " : "value ") + ShortText(value);
}

int DecimalsOf(const NumberFormat& format) {
    return format.decimals < 0               ? 0
           : format.decimals > kMostDecimals ? kMostDecimals
                                             : format.decimals;
}

}  // namespace

double AppendNumber(std::string& out, double value, const NumberFormat& format, const char* what) {
    const int decimals = DecimalsOf(format);
    const double scale = static_cast<double>(kPowersOfTen[decimals]);
    if (!(std::fabs(value) * scale < kLargestProgramUnits)) {
        throw Failure(Named(what, value) + " cannot be written to the program");
    }
    const std::uint64_t units = RoundedUnits(std::fabs(value), decimals);

    // At most 16 digits below kLargestProgramUnits, a point, six decimals, ten digits of
    // padding and a sign: the whole text is put together here and appended at once.
    char text[48];
    char* const end = text + sizeof text;
    const Digits digits = DigitsOf(units, decimals, format.trimZeros, end);
    const int padding = digits.integerLength < format.integerDigits
                            ? format.integerDigits - digits.integerLength
                            : 0;
    // A bare "0" counts as the digit it is; zero padding and decimals count as digits too.
    const int total = padding + digits.integerLength + digits.fractionLength;
    if (format.maxDigits > 0 && total > format.maxDigits) {
        throw Failure(Named(what, value) + " needs more than " + std::to_string(format.maxDigits) +
                      " digits, more than the profile's number format allows");
    }
    char* begin = digits.begin;
    if (padding > static_cast<int>(begin - text) - 1) {  // beyond any profile's integer_digits
        if (value < 0 && units != 0) out += '-';
        out.append(static_cast<std::size_t>(padding), '0');
    } else {
        for (int i = 0; i < padding; ++i) *--begin = '0';
        if (value < 0 && units != 0) *--begin = '-';
    }
    out.append(begin, static_cast<std::size_t>(end - begin));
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
