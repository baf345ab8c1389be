#pragma once

#include "dxf/pass.h"
#include "dxf/session.h"

namespace orvalia {

// The ISO handlers: each reads its entity as its plot twin does, writes its blocks, then draws
// the same figure. An entity cut off by the end of the input gives neither.
void LineToIso(Pass& pass);
void PointToIso(Pass& pass);
void ArcToIso(Pass& pass);
void CircleToIso(Pass& pass);

// The ISO pass: writes the program to the file named by LabelGFile (relative to the current
// folder) and draws what it converts. The previous program stays until this one is complete.
void CmdGCode_Click(Session& session);

}  // namespace orvalia
