#include "commands/commands.h"

#include <exception>

#include "dxf/analysis.h"
#include "platform/failure.h"

namespace orvalia {

std::string RunPass(Session& session, Button button, void (*pass)(Session&)) {
    try {
        pass(session);
        // A failure reported by an earlier pass no longer stands once a pass has succeeded.
        if (session.window.Caption(Label::LabelMessage).rfind(kPassFailurePrefix, 0) == 0) {
            session.window.SetCaption(Label::LabelMessage, "");
        }
        return {};
    } catch (const std::exception& failure) {
        session.window.SetBackColour(button, session.window.GetBackColour(Button::cmdOpen));
        session.window.SetCaption(Label::LabelMessage,
                                  std::string("file error: ") + failure.what());
        return failure.what();
    }
}

std::string OpenDrawing(Session& session, const std::string& path, Findings* findings) {
    Window& window = session.window;
    Main& state = session.state;
    window.SetCaption(Label::LabelFileName, path);
    session.files.NewDrawing();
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
    try {
        AnalyseDrawing(session, findings);
    } catch (const std::exception& failure) {
        window.SetEnabled(Button::cmdOpen, true);
        window.SetCaption(Label::LabelMessage, "file error");
        return failure.what();
    }
    window.SetCaption(Label::LabelMessage, "DXF file analysis done");
    window.SetEnabled(Button::CmdGCode, true);
    window.SetEnabled(Button::cmdPLOT, true);
    window.SetEnabled(Button::cmdOpen, true);
    return {};
}

}  // namespace orvalia
