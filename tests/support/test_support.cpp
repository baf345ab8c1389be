/*
 * Lets tests run the drawing commands without a real window or disk. A test builds the text of a
 * drawing from group pairs, and a Desk opens it from memory and runs the passes on one session,
 * each call returning its failure text, empty on success. The ISO program comes back through a
 * sink that hands it to MemoryFiles on Commit, while the window keeps a trace of status and colour
 * changes. Helpers for golden files and the corpus of real drawings complete it.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/commands.h"
#include "iso/iso_pass.h"
#include "platform/failure.h"
#include "platform/program_sink.h"
#include "view/plot_pass.h"
#include "view/projection_pass.h"

namespace orvalia::testing {

namespace {

std::string ColourName(const BackColour& colour) {
    // A colour without a value has to be handled first, since the comparisons below read through
    // it.
    if (!colour) return "default";
    if (*colour == kYellow) return "yellow";
    if (*colour == kGreen) return "green";
    return "rgb(" + std::to_string(colour->red) + "," + std::to_string(colour->green) + "," +
           std::to_string(colour->blue) + ")";
}

// Creating this sink succeeds; the failure comes with the first block, or at Commit if none was
// written.
class FailingSink final : public ProgramSink {
  public:
    void WriteLine(std::string_view) override {
        throw Failure("cannot write: No space left on device", Failure::Cause::System);
    }
    void Commit() override {
        throw Failure("cannot write: No space left on device", Failure::Cause::System);
    }
};

// Gathers the blocks and passes them on only at Commit, so a pass that fails earlier leaves
// files.program as it was. It keeps a reference to the MemoryFiles, which must outlive it.
class RecordingSink final : public ProgramSink {
  public:
    RecordingSink(MemoryFiles& files, std::string path) : files_(files), path_(std::move(path)) {}
    void WriteLine(std::string_view block) override {
        text_.append(block);
        text_ += "\r\n";
    }
    void Commit() override {
        // The text is moved out, so a sink is good for one Commit.
        files_.program = std::move(text_);
        files_.programPath = path_;
    }

  private:
    MemoryFiles& files_;
    std::string path_;
    std::string text_;
};

}  // namespace

void FakeWindow::SetCaption(Label label, std::string_view text) {
    MemoryWindow::SetCaption(label, text);
    // Only the message label is traced. Colour changes go into the same list, so a test can check
    // the order of the two.
    if (label == Label::LabelMessage) trace.push_back("status " + std::string(text));
}

void FakeWindow::SetBackColour(Button button, BackColour colour) {
    MemoryWindow::SetBackColour(button, colour);
    trace.push_back("colour " + std::string(ControlName(button)) + " " + ColourName(colour));
}

std::unique_ptr<ByteSource> MemoryFiles::OpenInput(const std::string& path) {
    const auto found = inputs.find(path);
    if (found == inputs.end())
        throw Failure("cannot open \"" + path + "\": No such file or directory");
    return MemorySource(found->second);
}

std::unique_ptr<ProgramSink> MemoryFiles::CreateOutput(const std::string& path) {
    // The flag is read when the output is created; changing it later does not affect a sink
    // already handed out.
    if (failWrites) return std::make_unique<FailingSink>();
    return std::make_unique<RecordingSink>(*this, path);
}

std::string Entity(const std::string& kind, const Groups& groups) {
    return Pairs({{"0", kind}}) + Pairs(groups);
}

// Each group becomes two lines, the code and then the value. An empty value still gets its line,
// which keeps codes and values in step.
std::string Pairs(const Groups& pairs) {
    std::string text;
    for (const auto& [code, value] : pairs) text += code + "\r\n" + value + "\r\n";
    return text;
}

std::string Drawing(const std::string& entities) {
    return Pairs({{"0", "SECTION"}, {"2", "ENTITIES"}}) + entities +
           Pairs({{"0", "ENDSEC"}, {"0", "EOF"}});
}

Desk::Desk(float width, float height)
    : canvas(width, height), session{state, window, canvas, files} {}

std::string Desk::Open(const std::string& dxf) {
    // A second Open replaces the drawing stored under this name.
    files.inputs["drawing.dxf"] = dxf;
    return OpenDrawing(session, "drawing.dxf");
}

std::string Desk::Plot() {
    return RunPass(session, Button::cmdPLOT, cmdPLOT_Click);
}
std::string Desk::Iso() {
    return RunPass(session, Button::CmdGCode, CmdGCode_Click);
}
std::string Desk::Faces() {
    return RunPass(session, Button::cmd3DFACE, cmd3DFACE_Click);
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps each CR LF as it is. A file that cannot be opened gives an empty string,
    // just as an empty one does.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string JsonEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string Golden(const std::string& name) {
    const std::string path = std::string(ORVALIA_FIXTURES) + "/" + name;
    std::string golden = ReadFile(path);
    // An empty golden file counts as missing. The failure is not fatal, so the caller still gets
    // the empty text.
    if (golden.empty()) ADD_FAILURE() << "no golden file " << path;
    return golden;
}

void ExpectGolden(const std::string& actual, const std::string& name) {
    const std::string path = std::string(ORVALIA_FIXTURES) + "/" + name;
    // The variable only has to be set, whatever its value: the golden file is then rewritten and
    // nothing is compared.
    if (std::getenv("ORVALIA_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, Golden(name)) << "golden file " << path;
}

bool HaveCorpus() {
    std::error_code error;
    const bool there = std::filesystem::is_directory(std::string(ORVALIA_CORPUS) + "/real", error);
    const char* ci = std::getenv("CI");
    // A missing corpus is a failure only where CI is "true"; elsewhere the caller just gets false.
    if (!there && ci && std::string_view(ci) == "true") ADD_FAILURE() << CorpusMissing();
    return there;
}

std::string CorpusMissing() {
    return std::string("no corpus of real drawings at ") + ORVALIA_CORPUS +
           " (the shared corpus beside the project); its tests are skipped";
}

}  // namespace orvalia::testing
