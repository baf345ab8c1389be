#pragma once

#include <charconv>
#include <cmath>
#include <string>

#include "platform/failure.h"

namespace orvalia {

// A double as short text for messages ("1e+39"), independent of the locale.
inline std::string ShortNumber(double value) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
    return std::string(text, result.ptr);
}

// Half-way between the largest float and 2^128: from here on, rounding to single overflows.
inline constexpr double kSingleOverflow = 3.4028235677973366e+38;

// The Failure of ToSingle, kept out of line so that the check itself stays small.
[[noreturn]] inline void FailSingle(double value, const char* what) {
    throw Failure(std::string(what) + " " + ShortNumber(value) + " is beyond single precision");
}

// Rounds a double to single precision. A value that does not fit, or is not a number, is a
// Failure naming `what`, never an infinity or undefined behaviour.
inline float ToSingle(double value, const char* what) {
    if (!(std::fabs(value) < kSingleOverflow)) [[unlikely]]
        FailSingle(value, what);
    return static_cast<float>(value);
}

}  // namespace orvalia
