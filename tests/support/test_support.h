#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/main_state.h"
#include "dxf/session.h"
#include "dxf/window.h"
#include "view/recording_canvas.h"

namespace orvalia::testing {

// A window kept in memory: texts, captions, colours and enabled states as the commands left
// them, and every message box in order.
class FakeWindow : public Window {
  public:
    FakeWindow();
    std::string Text(TextBox box) const override { return texts.at(box); }
    void SetText(TextBox box, std::string_view text) override { texts[box] = std::string(text); }
    std::string Caption(Label label) const override { return captions.at(label); }
    void SetCaption(Label label, std::string_view text) override;
    BackColour GetBackColour(Button button) const override;
    void SetBackColour(Button button, BackColour colour) override;
    void SetEnabled(Button button, bool enabled) override { this->enabled[button] = enabled; }
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    void ProcessPendingEvents() override;
    char DecimalSeparator() const override { return decimal; }

    std::map<TextBox, std::string> texts;
    std::map<Label, std::string> captions;
    std::map<Button, BackColour> colours;
    std::map<Button, bool> enabled;
    std::vector<std::string> messages;
    // What happened, in order: "colour cmdPLOT yellow", "events", "caption LabelMessage ...".
    std::vector<std::string> trace;
    char decimal = '.';
};

// Files kept in memory: drawings by path, and the last program committed.
class MemoryFiles : public Files {
  public:
    std::unique_ptr<ByteSource> OpenInput(const std::string& path) override;
    std::unique_ptr<IsoSink> CreateOutput(const std::string& path) override;

    std::map<std::string, std::string> inputs;
    std::string program;      // the last committed program
    std::string programPath;  // the name it was written under
    bool failWrites = false;  // every write fails, as on a full disk
};

using Groups = std::vector<std::pair<std::string, std::string>>;

// DXF text from (code, value) pairs, each line ended by CR LF.
std::string Pairs(const Groups& pairs);
// One entity: its group-0 pair naming `kind`, then its groups.
std::string Entity(const std::string& kind, const Groups& groups);
// A drawing: an ENTITIES section holding `entities` (already DXF text), then EOF.
std::string Drawing(const std::string& entities);

// A whole session over in-memory files, on a recording canvas of the window's start size.
struct Desk {
    explicit Desk(float width = 7212, float height = 4812);
    // Puts `dxf` under the name "drawing.dxf" and opens it; returns the failure, empty on success.
    std::string Open(const std::string& dxf);
    // Runs a pass; returns its failure, empty on success.
    std::string Plot();
    std::string Iso();
    std::string Faces();

    Main state;
    FakeWindow window;
    RecordingCanvas canvas;
    MemoryFiles files;
    Session session;
};

// Reads a file into a string (fixtures, corpus, examples).
std::string ReadFile(const std::string& path);

}  // namespace orvalia::testing
