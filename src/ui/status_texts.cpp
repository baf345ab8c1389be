/*
 * Turns plain values into the status bar's wording and keeps no state. Coordinate settles how a
 * number looks and Count picks singular or plural, so the three public functions just join their
 * results with fixed words.
 */
#include "ui/status_texts.h"

#include <charconv>
#include <cmath>

namespace orvalia {

namespace {

// Thousandths, as the program writes them; beyond a plain form's reach, seven digits.
std::string Coordinate(double value, char decimal) {
    char text[64];
    // Below 1e9 the fixed form needs at most 15 characters, so `text` is large enough. Infinity
    // and NaN fail this test and take the general form.
    const bool plain = std::fabs(value) < 1e9;
    const auto result =
        plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3)
              : std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
    std::string shown(text, result.ptr);
    // A value such as -0.0004 rounds to "-0.000". This must run before the separator is swapped,
    // since the comparison expects a point.
    if (shown == "-0.000") shown = "0.000";
    for (char& c : shown) {
        if (c == '.')
            c = decimal;
        else if (c == 'e')
            c = 'E';
    }
    return shown;
}

std::string Count(std::int64_t n, const char* one, const char* many) {
    // Zero takes the plural: "0 blocks".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string CoordinatesText(DrawingPoint point, char decimal) {
    return "X " + Coordinate(point.x, decimal) + "  Y " + Coordinate(point.y, decimal);
}

std::string CountsText(std::int64_t entities, std::int64_t blocks) {
    return Count(entities, "entity", "entities") + ", " + Count(blocks, "block", "blocks");
}

std::string ProgramText(std::int64_t blocks, const std::string& path, const std::string& failure) {
    // An empty `failure` means success; otherwise the block count is left out.
    if (!failure.empty()) return "No program written to " + path + ": " + failure;
    return Count(blocks, "block", "blocks") + " written to " + path;
}

}  // namespace orvalia
