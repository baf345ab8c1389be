#pragma once

#include <string>

#include "dxf/main_state.h"
#include "platform/window.h"

namespace orvalia {

// A single value as a text box shows it: at most 7 significant digits, trailing zeros dropped,
// the exponent form ("1E+08", "1E-05") for very large and very small values, and `decimal`
// as the decimal separator.
std::string DisplayValue(float value, char decimal = '.');

// The display scale and the extents in their text boxes, in the window's number format, as
// Open leaves them.
void ShowScaleAndExtents(Window& window, const Main& state);

}  // namespace orvalia
