#pragma once

#include <string_view>

namespace orvalia {

// The decimal number at the start of a text, 0 when there is none. Spaces anywhere are
// skipped; an optional sign, digits with at most one ".", and an optional exponent ("E" or
// "e", an optional sign, digits) make up the number, and reading stops at the first character
// that cannot continue it: "7.5mm" gives 7.5, "1 000" gives 1000. "." is the only decimal
// separator whatever the locale. A number beyond the double range (1E400) is a Failure; one
// too small for it gives 0.
double LeadingNumber(std::string_view text);

}  // namespace orvalia
