#pragma once

#include <cstddef>

#include "dxf/failure.h"
#include "dxf/pass.h"
#include "dxf/reading.h"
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

// A failure of a pass that does not say where in the file it happened (a number too large, a
// point that maps beyond the canvas's range), told the line of the pair last read, which lies
// at or just after the entity at fault.
Failure NearLine(const Failure& failure, const GroupPair& last);

// The walk of a drawing pass (DispatchEntities), its failures located with NearLine.
template <std::size_t N>
void DrawEntities(Pass& pass, const Dispatch (&table)[N]) {
    try {
        DispatchEntities(pass, table);
    } catch (const Failure& failure) {
        throw NearLine(failure, pass.state.CurrentPair);
    }
}

// The view state as the user left it in the text boxes: DisplayScale, MinX and MinY.
void TakeViewFromTextBoxes(Session& session);

// The plot pass: draws every entity it knows, from the ENTITIES section to the end of the
// file, over what the canvas already shows.
void cmdPLOT_Click(Session& session);

}  // namespace orvalia
