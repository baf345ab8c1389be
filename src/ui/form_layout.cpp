/*
 * Holds the form's fixed layout as a compile-time table in twips, with the arithmetic that turns
 * it into pixels and fits the picture area to a window. The names come from the same ControlName
 * values the commands use, so a control is found by name without a second list to keep in step.
 * The ISO-Code, plot and 3DFACE buttons start out disabled. The order of the rows is the tab
 * order, so moving a row changes how the keyboard walks the form.
 */
#include "ui/form_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace orvalia {

namespace {

using K = ControlKind;

// name, kind, text, left, top, width, height, enabled, tooltip, shows colour, red
constexpr std::array kControls = {
    ControlSpec{ControlName(Button::cmdOpen), K::PushButton, "Open", 120, 120, 1572, 252, true, "",
                true, false},
    ControlSpec{ControlName(Label::LabelFileName), K::Label, "DXF ASCII Input file", 1800, 120,
                5532, 252, true, "", false, false},
    ControlSpec{ControlName(Button::CmdGCode), K::PushButton, "ISO-Code", 120, 480, 1572, 252,
                false, "Draws the graphical data and generates the OUT.ISO-file", true, false},
    ControlSpec{ControlName(Label::LabelGFile), K::Label, "OUT.ISO", 1920, 480, 972, 252, true, "",
                false, false},
    ControlSpec{ControlName(Label::LabelMessage), K::Label, "", 3840, 480, 3492, 252, true, "",
                false, true},
    ControlSpec{ControlName(Button::cmdCLR), K::PushButton, "CLR", 120, 840, 732, 252, true,
                "Clears the drawing", false, false},
    ControlSpec{ControlName(Button::cmdPLOT), K::PushButton, "plot", 960, 840, 732, 252, false, "",
                true, false},
    ControlSpec{ControlName(TextBox::TextScaling), K::TextBox, "DisplayScale", 2880, 840, 852, 288,
                true, "", false, false},
    ControlSpec{"Label3", K::Label, "MinX", 3840, 840, 732, 252, true, "", false, false},
    ControlSpec{ControlName(TextBox::TextMinX), K::TextBox, "MinX", 4680, 840, 852, 288, true, "",
                false, false},
    ControlSpec{"Label1", K::Label, "MaxX", 5760, 840, 612, 252, true, "", false, false},
    ControlSpec{ControlName(TextBox::TextMaxX), K::TextBox, "MaxX", 6480, 840, 852, 288, true, "",
                false, false},
    ControlSpec{ControlName(Button::cmdCOPY), K::PushButton, "COPY", 120, 1200, 732, 252, true,
                "Copy the image to the clipboard", false, false},
    ControlSpec{ControlName(Button::cmd3DFACE), K::PushButton, "3DFACE", 960, 1200, 732, 252, false,
                "", true, false},
    ControlSpec{"Label4", K::Label, "MinY", 3840, 1200, 732, 252, true, "", false, false},
    ControlSpec{ControlName(TextBox::TextMinY), K::TextBox, "MinY", 4680, 1200, 852, 288, true, "",
                false, false},
    ControlSpec{"Label2", K::Label, "MaxY", 5760, 1200, 612, 252, true, "", false, false},
    ControlSpec{ControlName(TextBox::TextMaxY), K::TextBox, "MaxY", 6480, 1200, 852, 288, true, "",
                false, false},
    ControlSpec{kPictureName, K::Picture, "", 0, 1560, 7212, 4812, true, "", false, false},
};

}  // namespace

// The span points into a constant with static lifetime, so callers may keep it.
std::span<const ControlSpec> FormControls() {
    return kControls;
}

// An unknown name is a programming error and throws instead of giving a default. The reference
// returned points into the table and stays valid.
const ControlSpec& FormControl(std::string_view name) {
    for (const ControlSpec& control : kControls) {
        if (control.name == name) return control;
    }
    throw std::logic_error("no control named " + std::string(name));
}

// Rounds to the nearest pixel, halves away from zero: 1572 twips at 96 dpi are 104.8, so 105
// pixels.
int TwipsToPixels(double twips, double dpi) {
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

// Does not round, so a trip there and back is not exact: those 105 pixels give 1575 twips, not
// 1572.
double PixelsToTwips(double pixels, double dpi) {
    return pixels * kTwipsPerInch / dpi;
}

// With left 0 and top 1560, a client area of 7416 by 6780 gives a picture of 7416 by 5220. The
// left margin is also kept free at the right and at the bottom: a left of 120 would give 7176 by
// 5100.
CanvasSize CanvasSizeForWindow(float left, float top, float clientWidth, float clientHeight) {
    const double width = static_cast<double>(clientWidth) - 2.0 * left;
    const double height = static_cast<double>(clientHeight) - top - left;
    // A client height of 1000 under a top of 1560 would give -560, which becomes 0 here.
    return {static_cast<float>(std::max(width, 0.0)), static_cast<float>(std::max(height, 0.0))};
}

}  // namespace orvalia
