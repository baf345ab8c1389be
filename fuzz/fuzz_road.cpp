// Feeds arbitrary bytes through the whole road of a drawing: Open (the analysis), the plot
// pass and the projection pass on a recording canvas, and the ISO pass into memory; then the
// same on the cam road (its iso profile writes the same format). Every run must end normally
// or with a reported failure; a program that an ISO pass committed must pass the validity
// check. Anything else aborts, which the fuzzer reports as a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "commands/cam_commands.h"
#include "commands/commands.h"
#include "dxf/main_state.h"
#include "dxf/session.h"
#include "iso/iso_check.h"
#include "iso/iso_pass.h"
#include "platform/memory_window.h"
#include "platform/program_sink.h"
#include "platform/recording_canvas.h"
#include "view/plot_pass.h"
#include "view/projection_pass.h"

namespace {

using namespace orvalia;

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

void RunChecked(Session& session, MemoryWindow& window, Button button, void (*pass)(Session&),
                const char* name) {
    const std::string failure = RunPass(session, button, pass);
    if (failure.empty()) return;
    if (window.Caption(Label::LabelMessage) != PassFailureStatus(button, failure)) {
        Finding(std::string(name) + " failed without saying so: " + failure);
    }
}

void RunCamRoad(std::string_view drawing) {
    Main state;
    MemoryWindow window;
    RecordingCanvas canvas(7212, 4812);
    InMemoryFiles files(drawing);
    Session session{state, window, canvas, files};
    CamSettings settings;
    settings.mode = CamSettings::Mode::Cam;
    // A small expansion limit keeps every input's run short; reaching it is a reported failure.
    settings.maxSegments = 20000;
    const std::string openFailure = CamOpenDrawing(session, "fuzz.dxf", settings);
    if (!openFailure.empty()) {
        if (window.Caption(Label::LabelMessage) != "file error") {
            Finding("the cam road's Open failed without \"file error\": " + openFailure);
        }
        return;
    }
    for (const CamPass pass : {CamPass::Plot, CamPass::Faces}) {
        const std::string failure = RunCamPass(session, pass, settings);
        const Button button = pass == CamPass::Plot ? Button::cmdPLOT : Button::cmd3DFACE;
        if (!failure.empty() &&
            window.Caption(Label::LabelMessage) != PassFailureStatus(button, failure)) {
            Finding("a cam pass failed without saying so: " + failure);
        }
    }
    canvas.ForgetLog();
    const std::string isoFailure = RunCamPass(session, CamPass::Iso, settings);
    // The batch command's one reading (the program written beside the Open, on its own thread)
    // ends as the Open and the ISO pass do one after the other.
    {
        Main oneState;
        MemoryWindow oneWindow;
        NullCanvas blank(7212, 4812);
        InMemoryFiles oneFiles(drawing);
        Session one{oneState, oneWindow, blank, oneFiles};
        std::string oneIsoFailure;
        const std::string oneOpen =
            CamOpenDrawing(one, "fuzz.dxf", settings, nullptr, &oneIsoFailure);
        if (!oneOpen.empty() || oneIsoFailure != isoFailure || oneFiles.program != files.program) {
            Finding("one reading ended unlike two: " + oneOpen + " / " + oneIsoFailure + " / " +
                    isoFailure);
        }
    }
    if (!isoFailure.empty()) {
        if (!files.program.empty()) Finding("a failed cam ISO pass left a program: " + isoFailure);
        return;
    }
    if (const auto problem = CheckIsoProgram(files.program)) {
        Finding("the cam ISO pass wrote an unsound program: " + problem->Message());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view drawing(reinterpret_cast<const char*>(data), size);
    Main state;
    MemoryWindow window;
    RecordingCanvas canvas(7212, 4812);
    InMemoryFiles files(drawing);
    Session session{state, window, canvas, files};

    RunCamRoad(drawing);
    const std::string openFailure = OpenDrawing(session, "fuzz.dxf");
    if (!openFailure.empty()) {
        if (window.Caption(Label::LabelMessage) != "file error") {
            Finding("Open failed without \"file error\": " + openFailure);
        }
        return 0;
    }
    RunChecked(session, window, Button::cmdPLOT, cmdPLOT_Click, "the plot pass");
    RunChecked(session, window, Button::cmd3DFACE, cmd3DFACE_Click, "the projection pass");
    canvas.ForgetLog();

    const std::string isoFailure = RunPass(session, Button::CmdGCode, CmdGCode_Click);
    if (!isoFailure.empty()) {
        if (!files.program.empty()) Finding("a failed ISO pass left a program: " + isoFailure);
        return 0;
    }
    if (const auto problem = CheckIsoProgram(files.program)) {
        Finding("the ISO pass wrote an unsound program: " + problem->Message());
    }
    return 0;
}
