#pragma once

#include <charconv>
#include <string_view>

namespace orvalia {

// The decimal number at the start of a text, 0 when there is none. Spaces anywhere are
// skipped; an optional sign, digits with at most one ".", and an optional exponent ("E" or
// "e", an optional sign, digits) make up the number, and reading stops at the first character
// that cannot continue it: "7.5mm" gives 7.5, "1 000" gives 1000. "." is the only decimal
// separator whatever the locale. A number beyond the double range (1E400) is a Failure; one
// too small for it gives 0.
// The full scan of LeadingNumber, for texts that PlainNumber leaves to it.
double ScanLeadingNumber(std::string_view text);

// The usual text is a plain number and nothing else ("123.456789", "-0.5", "1.5E+02"). Where
// no space lies in or right after it, from_chars stops where the full scan would and sees the
// same characters, so it can take them where they stand. Returns false, having done nothing,
// for anything that needs the full scan: a space, a text that does not begin with a digit or a
// point after its sign ("inf", "nan"), a stop at an exponent letter, a value beyond the range.
inline bool PlainNumber(std::string_view text, double& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
    const auto [stop, ec] = std::from_chars(p, end, value);
    if (ec != std::errc()) return false;
    if (stop < end && (*stop == ' ' || *stop == 'E' || *stop == 'e')) return false;
    if (negative) value = -value;
    return true;
}

inline double LeadingNumber(std::string_view text) {
    double value;
    return PlainNumber(text, value) ? value : ScanLeadingNumber(text);
}

}  // namespace orvalia
