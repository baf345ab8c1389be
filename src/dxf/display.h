#pragma once

#include <string>

namespace orvalia {

// A single value as a text box shows it: at most 7 significant digits, trailing zeros dropped,
// the exponent form ("1E+08", "1E-05") for very large and very small values, and `decimal`
// as the decimal separator.
std::string DisplayValue(float value, char decimal = '.');

}  // namespace orvalia
