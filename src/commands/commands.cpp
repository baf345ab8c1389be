/*
 * Runs the passes and the opening of a drawing so that an exception ends as text in the window and
 * as a returned reason, with an empty string for success. Opening goes through a begin step, the
 * analysis, and then either a fail or an end step, which together keep the buttons in line with
 * what is loaded. No flag records a failed pass: the message label itself is read back to find
 * out.
 */
#include "commands/commands.h"

#include <exception>

#include "dxf/analysis.h"
#include "platform/failure.h"

namespace orvalia {

namespace {

// The buttons' captions, as the user sees them.
std::string_view PassName(Button button) {
    // A new pass needs its caption here and its button in the list of ShowsPassFailure, or its
    // failure text would outlive a later success.
    switch (button) {
        case Button::cmdPLOT:
            return "plot";
        case Button::CmdGCode:
            return "ISO-Code";
        case Button::cmd3DFACE:
            return "3DFACE";
        default:
            return "the command";
    }
}

// Shared by the function that writes the status and the one that recognises it, so the two cannot
// drift apart.
constexpr std::string_view kFailed = " failed: ";

}  // namespace

std::string FailureReason(const std::exception& failure) {
    if (dynamic_cast<const std::bad_alloc*>(&failure)) {
        return "there is not enough memory for this drawing";
    }
    return failure.what();
}

std::string PassFailureStatus(Button button, std::string_view reason) {
    std::string status(PassName(button));
    status += kFailed;
    status += reason;
    return status;
}

bool ShowsPassFailure(std::string_view status) {
    for (const Button button : {Button::cmdPLOT, Button::CmdGCode, Button::cmd3DFACE}) {
        const std::string prefix = std::string(PassName(button)) + std::string(kFailed);
        // Matches the start alone, whatever the reason: "plot failed: " counts, "DXF file analysis
        // done" does not.
        if (status.starts_with(prefix)) return true;
    }
    return false;
}

std::string RunPass(Session& session, Button button, void (*pass)(Session&)) {
    try {
        pass(session);
        // A failure reported by an earlier pass no longer stands once a pass has succeeded.
        if (ShowsPassFailure(session.window.Caption(Label::LabelMessage))) {
            session.window.SetCaption(Label::LabelMessage, "");
        }
        return {};
    } catch (const std::exception& failure) {
        const std::string reason = FailureReason(failure);
        // The Open button serves as the reference for the default colour; nothing here recolours
        // it.
        session.window.SetBackColour(button, session.window.GetBackColour(Button::cmdOpen));
        session.window.SetCaption(Label::LabelMessage, PassFailureStatus(button, reason));
        return reason;
    }
}

void BeginOpen(Session& session, const std::string& path) {
    Window& window = session.window;
    Main& state = session.state;
    // Must come before the analysis, which takes the name of its input from this label.
    window.SetCaption(Label::LabelFileName, path);
    session.files.NewDrawing();
    // An axis the drawing gives no value for stays at min = max = 0, which FitDisplayScale reads
    // as no extent.
    state.MinX = state.MaxX = state.MinY = state.MaxY = state.MinZ = state.MaxZ = 0;
    state.DisplayScale = 1;
    const BackColour normal = window.GetBackColour(Button::cmdOpen);
    window.SetBackColour(Button::CmdGCode, normal);
    window.SetBackColour(Button::cmdPLOT, normal);
    window.SetBackColour(Button::cmd3DFACE, normal);
    window.SetEnabled(Button::cmdPLOT, false);
    window.SetEnabled(Button::CmdGCode, false);
    window.SetEnabled(Button::cmdOpen, false);
    window.SetCaption(Label::LabelMessage, "Analysing DXF file - please wait");
}

std::string FailOpen(Window& window, const std::exception& failure) {
    // Plot and ISO-Code stay disabled as BeginOpen left them, since there is no analysed drawing
    // to run them on.
    window.SetEnabled(Button::cmdOpen, true);
    window.SetCaption(Label::LabelMessage, "file error");
    return FailureReason(failure);
}

// The 3DFACE button is left out: AnalyseDrawing has already set it by whether faces were found.
void EndOpen(Window& window, std::string_view status) {
    window.SetCaption(Label::LabelMessage, status);
    window.SetEnabled(Button::CmdGCode, true);
    window.SetEnabled(Button::cmdPLOT, true);
    window.SetEnabled(Button::cmdOpen, true);
}

std::string OpenDrawing(Session& session, const std::string& path, Findings* findings) {
    BeginOpen(session, path);
    try {
        AnalyseDrawing(session, findings);
    } catch (const std::exception& failure) {
        return FailOpen(session.window, failure);
    }
    EndOpen(session.window, "DXF file analysis done");
    return {};
}

}  // namespace orvalia
