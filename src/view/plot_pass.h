#pragma once

#include "dxf/pass.h"
#include "dxf/session.h"

namespace orvalia {

// The plot handlers: each reads its entity from the pair after CurrentPair's and draws it, or
// nothing when the input ends inside it. They return with the next entity's group-0 pair in
// CurrentPair.
void PlotLine(Pass& pass);
void PlotPoint(Pass& pass);
void PlotArc(Pass& pass);
void PlotCircle(Pass& pass);
void PlotText(Pass& pass);
void PlotFace(Pass& pass);

// The view state as the user left it in the text boxes: DisplayScale, MinX and MinY.
void TakeViewFromTextBoxes(Session& session);

// The plot pass: draws every entity it knows, from the ENTITIES section to the end of the
// file, over what the canvas already shows.
void cmdPLOT_Click(Session& session);

}  // namespace orvalia
