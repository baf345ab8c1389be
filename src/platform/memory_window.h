#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace orvalia {

// The window kept in memory, for the batch command, the tests, the fuzzer and the benchmark:
// the texts and captions as the form starts with them, colours and enabled states as the
// commands leave them, and every message box in order.
class MemoryWindow : public Window {
  public:
    MemoryWindow();

    std::string Text(TextBox box) const override { return texts.at(box); }
    void SetText(TextBox box, std::string_view text) override { texts[box] = std::string(text); }
    std::string Caption(Label label) const override { return captions.at(label); }
    void SetCaption(Label label, std::string_view text) override;
    BackColour GetBackColour(Button button) const override;
    void SetBackColour(Button button, BackColour colour) override { colours[button] = colour; }
    void SetEnabled(Button button, bool on) override { enabled[button] = on; }
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    void ProcessPendingEvents() override {}

    std::map<TextBox, std::string> texts;
    std::map<Label, std::string> captions;
    std::map<Button, BackColour> colours;
    std::map<Button, bool> enabled;
    std::vector<std::string> messages;
};

}  // namespace orvalia
