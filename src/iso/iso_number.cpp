#include "iso/iso_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dxf/failure.h"
#include "dxf/single.h"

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

}  // namespace

void AppendIsoNumber(std::string& out, double value) {
    if (!(std::fabs(value) < kLargestIsoValue)) {
        throw Failure("the coordinate " + ShortNumber(value) + " cannot be written to the program");
    }
    char text[48];
    char* end = ThreeDecimals(text, text + sizeof text, std::fabs(value));
    const std::size_t length = static_cast<std::size_t>(end - text);
    const std::size_t integerDigits = length - 4;
    const bool zero = std::string_view(text, length) == "0.000";
    if (value < 0 && !zero) out += '-';
    for (std::size_t i = integerDigits; i < 4; ++i) out += '0';
    out.append(text, length);
}

std::string IsoNumber(double value) {
    std::string text;
    AppendIsoNumber(text, value);
    return text;
}

void AppendNextBlockNumber(std::string& out, Main& state) {
    if (state.BlockNumber == std::numeric_limits<std::int32_t>::max()) {
        throw Failure("the program has too many blocks");
    }
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, state.BlockNumber).ptr;
    out += 'N';
    for (auto n = end - digits; n < 5; ++n) out += '0';
    out.append(digits, end);
    ++state.BlockNumber;
}

std::string NextBlockNumber(Main& state) {
    std::string text;
    AppendNextBlockNumber(text, state);
    return text;
}

}  // namespace orvalia
