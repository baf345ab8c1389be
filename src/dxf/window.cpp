/*
 * Maps the window's buttons, labels and text boxes to their control names, with one overload for
 * each enumeration. The views refer to string literals, so they stay valid for the whole run.
 */
#include "dxf/window.h"

namespace orvalia {

std::string_view ControlName(Button button) {
    switch (button) {
        case Button::cmdOpen:
            return "cmdOpen";
        case Button::CmdGCode:
            return "CmdGCode";
        case Button::cmdPLOT:
            return "cmdPLOT";
        case Button::cmd3DFACE:
            return "cmd3DFACE";
        case Button::cmdCLR:
            return "cmdCLR";
        case Button::cmdCOPY:
            return "cmdCOPY";
    }
    // Reached only by a value outside the enumerators above, which gets an empty name. Without a
    // default case, a compiler can warn when a new enumerator is not handled.
    return {};
}

std::string_view ControlName(Label label) {
    switch (label) {
        case Label::LabelFileName:
            return "LabelFileName";
        case Label::LabelGFile:
            return "LabelGFile";
        case Label::LabelMessage:
            return "LabelMessage";
    }
    return {};
}

std::string_view ControlName(TextBox box) {
    switch (box) {
        case TextBox::TextScaling:
            return "TextScaling";
        case TextBox::TextMinX:
            return "TextMinX";
        case TextBox::TextMinY:
            return "TextMinY";
        case TextBox::TextMaxX:
            return "TextMaxX";
        case TextBox::TextMaxY:
            return "TextMaxY";
    }
    return {};
}

}  // namespace orvalia
