#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/cam_commands.h"
#include "commands/commands.h"
#include "dxf/main_state.h"
#include "dxf/session.h"
#include "iso/iso_check.h"
#include "iso/iso_pass.h"
#include "platform/program_sink.h"
#include "platform/recording_canvas.h"
#include "support/test_support.h"
#include "view/plot_pass.h"
#include "view/projection_pass.h"

namespace orvalia::testing {

// What one drawing did on its whole road: Open, then the plot, projection and ISO passes.
struct Road {
    std::string openFailure;
    std::string plotFailure, facesFailure, isoFailure;
    std::string program;  // what the ISO pass committed, empty if it failed
    std::string canvasLog;
    std::vector<std::string> messages;
    std::string problem;  // what was wrong with the way the run ended; empty when sound
};

// Runs the road on a canvas of the window's start size. `recording` keeps the canvas log
// (slower); otherwise the passes draw on a canvas that forgets.
// `cam`: the cam road's Open and passes (the iso profile) instead of the exact road's.
inline Road RunRoad(std::string_view drawing, bool recording = false,
                    const std::string& scaleText = "", bool cam = false) {
    Road road;
    Main state;
    FakeWindow window;
    RecordingCanvas recorder(7212, 4812);
    NullCanvas blank(7212, 4812);
    Canvas& canvas = recording ? static_cast<Canvas&>(recorder) : blank;
    InMemoryFiles files(drawing);
    Session session{state, window, canvas, files};

    auto says = [&](const std::string& failure, const std::string& status, const char* what) {
        if (failure.empty() || !road.problem.empty()) return;
        // Input quoted in a message comes in a pair of quotes, its own quotes and control bytes
        // escaped; a NUL would end the message inside the pair, a CR or LF break its line.
        if (failure.find_first_of("\r\n") != std::string::npos ||
            std::count(failure.begin(), failure.end(), '"') % 2 != 0) {
            road.problem = std::string(what) + " failed with a garbled message: " + failure;
        } else if (window.Caption(Label::LabelMessage) != status) {
            road.problem = std::string(what) + " failed with the status \"" +
                           window.Caption(Label::LabelMessage) + "\" for: " + failure;
        }
    };

    CamSettings settings;
    settings.mode = CamSettings::Mode::Cam;
    road.openFailure = cam ? CamOpenDrawing(session, "drawing.dxf", settings)
                           : OpenDrawing(session, "drawing.dxf");
    says(road.openFailure, "file error", "Open");
    if (road.openFailure.empty()) {
        if (!scaleText.empty()) window.SetText(TextBox::TextScaling, scaleText);
        road.plotFailure = cam ? RunCamPass(session, CamPass::Plot, settings)
                               : RunPass(session, Button::cmdPLOT, cmdPLOT_Click);
        says(road.plotFailure, PassFailureStatus(Button::cmdPLOT, road.plotFailure),
             "the plot pass");
        road.facesFailure = cam ? RunCamPass(session, CamPass::Faces, settings)
                                : RunPass(session, Button::cmd3DFACE, cmd3DFACE_Click);
        says(road.facesFailure, PassFailureStatus(Button::cmd3DFACE, road.facesFailure),
             "the projection pass");
        road.isoFailure = cam ? RunCamPass(session, CamPass::Iso, settings)
                              : RunPass(session, Button::CmdGCode, CmdGCode_Click);
        says(road.isoFailure, PassFailureStatus(Button::CmdGCode, road.isoFailure), "the ISO pass");
        road.program = files.program;
        if (road.problem.empty() && !road.isoFailure.empty() && !road.program.empty()) {
            road.problem = "the failed ISO pass left a program";
        }
        if (road.problem.empty() && road.isoFailure.empty()) {
            if (const auto bad = CheckIsoProgram(road.program)) {
                road.problem = "the ISO pass wrote an unsound program: " + bad->Message();
            }
        }
    }
    road.canvasLog = recorder.Log();
    road.messages = std::move(window.messages);
    return road;
}

}  // namespace orvalia::testing
