#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/main_state.h"
#include "dxf/session.h"
#include "platform/memory_window.h"
#include "platform/recording_canvas.h"
#include "platform/window.h"

namespace orvalia::testing {

// The window in memory, which also writes down what happened in order: "colour cmdPLOT
// yellow", "events", "status ..." (LabelMessage).
class FakeWindow : public MemoryWindow {
  public:
    void SetCaption(Label label, std::string_view text) override;
    void SetBackColour(Button button, BackColour colour) override;
    void ProcessPendingEvents() override { trace.push_back("events"); }
    char DecimalSeparator() const override { return decimal; }

    std::vector<std::string> trace;
    char decimal = '.';
};

// Files kept in memory: drawings by path, and the last program committed.
class MemoryFiles : public Files {
  public:
    std::unique_ptr<ByteSource> OpenInput(const std::string& path) override;
    std::unique_ptr<ProgramSink> CreateOutput(const std::string& path) override;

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

// A golden file of tests/fixtures, named by its path there ("iso/single_line.iso"); a test fails
// when it is missing or empty.
std::string Golden(const std::string& name);
// Compares `actual` with the whole golden file. With ORVALIA_UPDATE_GOLDEN=1 in the
// environment it writes the file instead, for a change that is meant: the diff shows it.
void ExpectGolden(const std::string& actual, const std::string& name);

// Whether the shared corpus of real drawings is beside the project. Under CI=true a missing
// corpus fails the test; elsewhere the caller skips, saying why (CorpusMissing).
bool HaveCorpus();
std::string CorpusMissing();

// Text as a JSON string holds it between its quotes, for texts of printable ASCII.
std::string JsonEscaped(std::string_view text);

}  // namespace orvalia::testing
