#pragma once

#include "dxf/main_state.h"
#include "platform/canvas.h"

namespace orvalia {

// The arc that a bulged polyline segment stands for. The caller keeps one of these from
// segment to segment: a straight segment (bulge 0) leaves it as it was.
struct BulgeArcResult {
    double I = 0, J = 0;                  // centre minus the start vertex
    double R = 0;                         // radius
    double StartAngle = 0, EndAngle = 0;  // counter-clockwise from start to end, 0 to 2*pi
    float CanvasX = 0, CanvasY = 0;       // the centre through the view mapping
    float CanvasRadius = 0;               // R scaled by DisplayScale
};

// Works out the arc from (x1, y1) to (x2, y2) with bulge b: the tangent of a quarter of the
// included angle, positive counter-clockwise.
void BulgeArc(const Main& state, const Canvas& canvas, double x1, double y1, double x2, double y2,
              double b, BulgeArcResult& out);

}  // namespace orvalia
