#pragma once

#include <span>
#include <string_view>

#include "platform/window.h"

namespace orvalia {

// Everything the main window shows and where, in twips (1440 to the inch) as laid out when
// the window opens. The window turns twips into pixels at the screen's logical dpi.

inline constexpr double kTwipsPerInch = 1440;
inline constexpr int kClientWidth = 7416;  // the window's client area at start
inline constexpr int kClientHeight = 6780;
inline constexpr std::string_view kCaption = "DXF Orvalia";
// The open-file dialog's filter list: description|pattern pairs.
inline constexpr std::string_view kOpenFilter =
    "DXF Files(*.dxf)|*.dxf|TXT Files (*.txt)|*.txt|All Files (*.*)|*.*";

enum class ControlKind { PushButton, Label, TextBox, Picture };

struct ControlSpec {
    std::string_view name;  // the object name; the commands call the control by it
    ControlKind kind;
    std::string_view text;  // caption or initial text
    int left, top, width, height;
    bool enabled;
    std::string_view tooltip;  // empty: none
    bool showsColour;          // a push button that shows its back colour
    bool red;                  // a label with red text
};

// Every control of the window, in tab order.
std::span<const ControlSpec> FormControls();
const ControlSpec& FormControl(std::string_view name);

inline constexpr std::string_view kPictureName = "Picture1";

int TwipsToPixels(double twips, double dpi);
double PixelsToTwips(double pixels, double dpi);

// The picture area's size for a window whose client area (inside the title bar and frame) has
// the given size: it keeps its left and top and reaches the width less its left on both sides
// and the height less its top and left. Measured on the client area, not the outer frame, the
// canvas ends at the window's visible edges, so the fit does not put the lowest part of the
// drawing below the bottom edge. A window too small for it gives 0, never a negative size.
struct CanvasSize {
    float width, height;
};
CanvasSize CanvasSizeForWindow(float left, float top, float clientWidth, float clientHeight);

}  // namespace orvalia
