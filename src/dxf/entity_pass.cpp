/*
 * Begins a pass by signalling it on its button, then hands the caller a reader owning the input.
 */
#include "dxf/entity_pass.h"

namespace orvalia {

GroupReader OpenDrawingInput(Session& session) {
    return GroupReader(session.files.OpenInput(session.window.Caption(Label::LabelFileName)));
}

GroupReader StartPass(Session& session, Button button) {
    session.window.SetBackColour(button, kYellow);
    // LabelFileName is read only after this, so a caption changed by a pending event decides which
    // file opens.
    session.window.ProcessPendingEvents();
    return OpenDrawingInput(session);
}

}  // namespace orvalia
