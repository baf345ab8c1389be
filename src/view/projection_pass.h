#pragma once

#include "dxf/pass.h"
#include "dxf/session.h"

namespace orvalia {

// Draws one edge of a face in the three views at half scale: XY (plan) in the lower left,
// YZ (Z across, Y up) in the lower right, XZ (X across, Z up) in the upper left.
void PlotEdgeProjections(Pass& pass, double xa, double ya, double za, double xb, double yb,
                         double zb);

// Reads one face with its Z values and draws its three or four edges in the three views.
void PlotFaceProjections(Pass& pass);

// The projection pass: every 3D face of the drawing in the three views, over what the canvas
// already shows. It takes the scale from TextScaling, and MinX, MinY, MinZ as they stand.
void cmd3DFACE_Click(Session& session);

}  // namespace orvalia
