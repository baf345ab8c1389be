/*
 * Seeds the maps behind the window; colours start empty and are looked up with a default.
 */
#include "platform/memory_window.h"

namespace orvalia {

// Text and Caption read with at(), which throws on a missing key: a box or label needs its entry
// here or from a setter first.
MemoryWindow::MemoryWindow()
    : texts{{TextBox::TextScaling, "DisplayScale"},
            {TextBox::TextMinX, "MinX"},
            {TextBox::TextMinY, "MinY"},
            {TextBox::TextMaxX, "MaxX"},
            {TextBox::TextMaxY, "MaxY"}},
      captions{{Label::LabelFileName, "DXF ASCII Input file"},
               {Label::LabelGFile, "OUT.ISO"},
               {Label::LabelMessage, ""}},
      enabled{{Button::cmdOpen, true},    {Button::CmdGCode, false}, {Button::cmdPLOT, false},
              {Button::cmd3DFACE, false}, {Button::cmdCLR, true},    {Button::cmdCOPY, true}} {}

void MemoryWindow::SetCaption(Label label, std::string_view text) {
    captions[label] = std::string(text);
}

BackColour MemoryWindow::GetBackColour(Button button) const {
    // A button never coloured has no entry, and operator[] cannot be used on a const map.
    const auto found = colours.find(button);
    return found == colours.end() ? BackColour() : found->second;
}

}  // namespace orvalia
