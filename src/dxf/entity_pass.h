#pragma once

#include "dxf/group_reader.h"
#include "dxf/pass.h"
#include "dxf/reading.h"
#include "dxf/session.h"

namespace orvalia {

// The drawing named by LabelFileName, opened as the input of a pass ("file number 1"); it
// closes when the returned reader goes.
GroupReader OpenDrawingInput(Session& session);

// The start of every pass: the button turns yellow, pending events are handled once, and the
// drawing is opened.
GroupReader StartPass(Session& session, Button button);

// The body the plot, ISO and projection passes share: start, the section seek, then
// walk(pass) over the entities; the button turns green once the input is closed. A failure
// leaves the button yellow for the command to reset.
template <class Walk>
void RunEntityPass(Session& session, Button button, Walk&& walk) {
    session.entities = 0;
    {
        GroupReader input = StartPass(session, button);
        Pass pass{session.state, session.window, session.canvas, input};
        SkipToEntities(pass);
        walk(pass);
        session.entities = pass.entities;
    }  // the input is closed here, on every path
    session.window.SetBackColour(button, kGreen);
}

}  // namespace orvalia
