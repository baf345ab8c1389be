#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvalia {

enum class TextBox { TextScaling, TextMinX, TextMinY, TextMaxX, TextMaxY };
enum class Label { LabelFileName, LabelGFile, LabelMessage };
enum class Button { cmdOpen, CmdGCode, cmdPLOT, cmd3DFACE, cmdCLR, cmdCOPY };

struct Rgb {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kGreen{0, 255, 0};

// The controls' names, as the window calls its widgets: the one place they are spelled.
inline constexpr std::string_view kTextBoxNames[] = {"TextScaling", "TextMinX", "TextMinY",
                                                     "TextMaxX", "TextMaxY"};
inline constexpr std::string_view kLabelNames[] = {"LabelFileName", "LabelGFile", "LabelMessage"};
inline constexpr std::string_view kButtonNames[] = {"cmdOpen",   "CmdGCode", "cmdPLOT",
                                                    "cmd3DFACE", "cmdCLR",   "cmdCOPY"};
constexpr std::string_view ControlName(Button button) {
    return kButtonNames[static_cast<int>(button)];
}
constexpr std::string_view ControlName(Label label) {
    return kLabelNames[static_cast<int>(label)];
}
constexpr std::string_view ControlName(TextBox box) {
    return kTextBoxNames[static_cast<int>(box)];
}

// A button's back colour; nullopt is the toolkit's default button colour.
using BackColour = std::optional<Rgb>;

// What the commands need of the window. The Qt window implements it, the batch command keeps
// it in memory, and tests fake it.
class Window {
  public:
    virtual ~Window() = default;

    virtual std::string Text(TextBox box) const = 0;
    virtual void SetText(TextBox box, std::string_view text) = 0;
    virtual std::string Caption(Label label) const = 0;
    virtual void SetCaption(Label label, std::string_view text) = 0;

    virtual BackColour GetBackColour(Button button) const = 0;
    virtual void SetBackColour(Button button, BackColour colour) = 0;
    virtual void SetEnabled(Button button, bool enabled) = 0;

    // A message box: the text and one OK button, no title of its own. Returns when it is closed.
    virtual void ShowMessage(std::string_view text) = 0;
    // Lets the window handle what is pending once (repaints, clicks), then returns.
    virtual void ProcessPendingEvents() = 0;
    // The user's decimal separator, for numbers shown in the text boxes.
    virtual char DecimalSeparator() const { return '.'; }
};

}  // namespace orvalia
