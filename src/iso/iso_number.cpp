#include "iso/iso_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dxf/single.h"
#include "platform/failure.h"

namespace orvalia {

namespace {

// Writes |value| rounded to three decimals into `text`, returns the end. The shortest form
// to_chars gives is correctly rounded with ties to even; a true tie at the fourth decimal can
// only be an odd multiple of 1/16 (2^4 is all that divides 10^4), and goes away from zero.
char* ThreeDecimals(char* text, char* limit, double magnitude) {
    const double sixteenths = magnitude * 16;  // exact: a power of two
    if (std::floor(sixteenths) == sixteenths && std::fmod(sixteenths, 2) == 1) {
        // magnitude * 1000 = sixteenths * 62.5, exactly halfway: round up.
        const auto thousandths = static_cast<std::uint64_t>(sixteenths) * 125 / 2 + 1;
        char* p = std::to_chars(text, limit, thousandths / 1000).ptr;
        *p++ = '.';
        const auto fraction = static_cast<unsigned>(thousandths % 1000);
        *p++ = static_cast<char>('0' + fraction / 100);
        *p++ = static_cast<char>('0' + fraction / 10 % 10);
        *p++ = static_cast<char>('0' + fraction % 10);
        return p;
    }
    return std::to_chars(text, limit, magnitude, std::chars_format::fixed, 3).ptr;
}

// The same rounding without the slow exact formatting. t = magnitude * 1000 is the exact
// product rounded to nearest, and rounding keeps order: as every k + 1/2 below kLargestIsoValue
// * 1000 < 2^52 is a double, the exact product lies on the same side of the half as t unless t
// is the half itself. Only then (true halves and products that round onto one) does
// ThreeDecimals have to settle it; returns false for those.
bool RoundedThousandths(double magnitude, std::uint64_t& thousandths) {
    const double t = magnitude * 1000;
    const auto whole = static_cast<std::uint64_t>(t);
    const double fraction = t - static_cast<double>(whole);
    if (fraction == 0.5) return false;
    thousandths = whole + (fraction > 0.5);
    return true;
}

// "0000.000" from a number of thousandths, at least four digits before the point.
char* WriteThousandths(char* p, std::uint64_t thousandths) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, thousandths / 1000).ptr;
    for (auto n = end - digits; n < 4; ++n) *p++ = '0';
    for (const char* d = digits; d != end; ++d) *p++ = *d;
    const auto fraction = static_cast<unsigned>(thousandths % 1000);
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 100);
    *p++ = static_cast<char>('0' + fraction / 10 % 10);
    *p++ = static_cast<char>('0' + fraction % 10);
    return p;
}

}  // namespace

char* WriteIsoNumber(char* p, double value) {
    if (!(std::fabs(value) < kLargestIsoValue)) {
        throw Failure("the coordinate " + ShortNumber(value) + " cannot be written to the program");
    }
    std::uint64_t thousandths;
    if (RoundedThousandths(std::fabs(value), thousandths)) {
        if (value < 0 && thousandths != 0) *p++ = '-';
        return WriteThousandths(p, thousandths);
    }
    char text[48];
    char* end = ThreeDecimals(text, text + sizeof text, std::fabs(value));
    const std::size_t length = static_cast<std::size_t>(end - text);
    const std::size_t integerDigits = length - 4;
    const bool zero = std::string_view(text, length) == "0.000";
    if (value < 0 && !zero) *p++ = '-';
    for (std::size_t i = integerDigits; i < 4; ++i) *p++ = '0';
    for (const char* c = text; c != end; ++c) *p++ = *c;
    return p;
}

void AppendIsoNumber(std::string& out, double value) {
    char text[kIsoNumberRoom];
    out.append(text, WriteIsoNumber(text, value));
}

std::string IsoNumber(double value) {
    std::string text;
    AppendIsoNumber(text, value);
    return text;
}

char* WriteNextBlockNumber(char* p, Main& state) {
    if (state.BlockNumber == std::numeric_limits<std::int32_t>::max()) {
        throw Failure("the program has too many blocks");
    }
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, state.BlockNumber).ptr;
    *p++ = 'N';
    for (auto n = end - digits; n < 5; ++n) *p++ = '0';
    for (const char* d = digits; d != end; ++d) *p++ = *d;
    ++state.BlockNumber;
    return p;
}

void AppendNextBlockNumber(std::string& out, Main& state) {
    char text[kBlockNumberRoom];
    out.append(text, WriteNextBlockNumber(text, state));
}

std::string NextBlockNumber(Main& state) {
    std::string text;
    AppendNextBlockNumber(text, state);
    return text;
}

}  // namespace orvalia
