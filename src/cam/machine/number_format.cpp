#include "cam/machine/number_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/failure.h"

namespace orvalia::cam {

namespace {

constexpr std::uint64_t kTens[] = {1,
                                   10,
                                   100,
                                   1000,
                                   10000,
                                   100000,
                                   1000000,
                                   10000000,
                                   100000000,
                                   1000000000,
                                   10000000000,
                                   100000000000,
                                   1000000000000,
                                   10000000000000,
                                   100000000000000,
                                   1000000000000000,
                                   10000000000000000,
                                   100000000000000000,
                                   1000000000000000000,
                                   10000000000000000000u};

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
    const double scale = static_cast<double>(kTens[decimals]);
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

// "00" to "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr char kZeros[] = "0000000000000000";

// The decimal digits of n, 0 included: log10 from the bit width (1233 / 4096 lies just below
// log10 2), one off at most, which the table settles.
int DigitCount(std::uint64_t n) {
    const auto guess = static_cast<int>((std::bit_width(n | 1) * 1233) >> 12);
    return guess + 1 - (n < kTens[guess]);
}

// Writes the `count` lowest decimal digits of n backwards from p, two at a time.
void DigitsBackwards(std::uint64_t n, int count, char* p) {
    for (; count >= 2; count -= 2) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (count > 0) *--p = static_cast<char>('0' + n % 10);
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

[[noreturn]] void TooManyDigits(const char* what, double value, int maxDigits) {
    throw Failure(Named(what, value) + " needs more than " + std::to_string(maxDigits) +
                  " digits, more than the profile's number format allows");
}

// The text of units / 10^Decimals at `out`. A constant divisor lets the compiler multiply
// instead of divide.
template <int Decimals>
char* FixedText(char* out, double value, std::uint64_t units, const NumberFormat& format,
                const char* what) {
    constexpr std::uint64_t unit = kTens[Decimals];
    const std::uint64_t whole = units / unit;
    std::uint64_t rest = units % unit;
    int fractionLength = Decimals;
    if (format.trimZeros) {
        while (fractionLength > 0 && rest % 10 == 0) {
            rest /= 10;
            --fractionLength;
        }
    }
    const int integerLength = DigitCount(whole);
    const int padding =
        integerLength < format.integerDigits ? format.integerDigits - integerLength : 0;
    // A bare "0" counts as the digit it is; zero padding and decimals count as digits too.
    if (format.maxDigits > 0 && padding + integerLength + fractionLength > format.maxDigits) {
        TooManyDigits(what, value, format.maxDigits);
    }
    char* p = out;
    if (value < 0 && units != 0) *p++ = '-';
    // Sixteen zeros in one store, the digits over them; only a wider padding is counted out.
    if (padding <= 16) {
        std::memcpy(p, kZeros, 16);
    } else {
        std::memset(p, '0', static_cast<std::size_t>(padding));
    }
    p += padding + integerLength;
    DigitsBackwards(whole, integerLength, p);
    if (fractionLength > 0) {
        *p = '.';
        p += 1 + fractionLength;
        DigitsBackwards(rest, fractionLength, p);
    }
    return p;
}

}  // namespace

char* WriteNumber(char* out, double value, const NumberFormat& format, const char* what,
                  double& written) {
    const int decimals = DecimalsOf(format);
    const double scale = static_cast<double>(kTens[decimals]);
    if (!(std::fabs(value) * scale < kLargestProgramUnits)) {
        throw Failure(Named(what, value) + " cannot be written to the program");
    }
    const std::uint64_t units = RoundedUnits(std::fabs(value), decimals);
    char* end;
    if (number_text::FitsEightDigits(format, decimals) && units < 100000000) {
        end = number_text::EightDigits(out, value < 0 && units != 0, units, format, decimals);
        if (!end) TooManyDigits(what, value, format.maxDigits);
    } else {
        switch (decimals) {
            case 0:
                end = FixedText<0>(out, value, units, format, what);
                break;
            case 1:
                end = FixedText<1>(out, value, units, format, what);
                break;
            case 2:
                end = FixedText<2>(out, value, units, format, what);
                break;
            case 3:
                end = FixedText<3>(out, value, units, format, what);
                break;
            case 4:
                end = FixedText<4>(out, value, units, format, what);
                break;
            case 5:
                end = FixedText<5>(out, value, units, format, what);
                break;
            default:
                end = FixedText<6>(out, value, units, format, what);
                break;
        }
    }
    // Both below 2^53, so exact, and their quotient rounded once: what a reader of the text gets.
    written = static_cast<double>(units) / scale;
    if (value < 0 && units != 0) written = -written;
    return end;
}

double AppendNumber(std::string& out, double value, const NumberFormat& format, const char* what) {
    double written = 0;
    const std::size_t room = NumberRoom(format);
    char text[64];
    if (room <= sizeof text) {
        out.append(
            text, static_cast<std::size_t>(WriteNumber(text, value, format, what, written) - text));
        return written;
    }
    const std::size_t size = out.size();
    out.resize(size + room);
    try {
        out.resize(static_cast<std::size_t>(
            WriteNumber(out.data() + size, value, format, what, written) - out.data()));
    } catch (...) {
        out.resize(size);
        throw;
    }
    return written;
}

std::string FormatNumber(double value, const NumberFormat& format, const char* what) {
    std::string text;
    AppendNumber(text, value, format, what);
    return text;
}

}  // namespace orvalia::cam
