#include "dxf/display.h"

#include <charconv>

namespace orvalia {

std::string DisplayValue(float value, char decimal) {
    if (value == 0) return "0";  // also for -0
    char text[32];
    // Seven digits are what a single holds; the general form switches to the exponent below
    // 1E-04 and from 1E+07 on, where a plain form would show digits the value does not have.
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                      std::chars_format::general, 7);
    std::string shown(text, result.ptr);
    for (char& c : shown) {
        if (c == 'e')
            c = 'E';
        else if (c == '.')
            c = decimal;
    }
    return shown;
}

void ShowScaleAndExtents(Window& window, const Main& state) {
    const char decimal = window.DecimalSeparator();
    window.SetText(TextBox::TextScaling, DisplayValue(state.DisplayScale, decimal));
    window.SetText(TextBox::TextMinX, DisplayValue(state.MinX, decimal));
    window.SetText(TextBox::TextMinY, DisplayValue(state.MinY, decimal));
    window.SetText(TextBox::TextMaxX, DisplayValue(state.MaxX, decimal));
    window.SetText(TextBox::TextMaxY, DisplayValue(state.MaxY, decimal));
}

}  // namespace orvalia
