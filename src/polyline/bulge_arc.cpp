/*
 * Turns a bulged polyline segment into an arc. Chord and bulge give the radius, the chord's
 * direction gives the centre, and the centre gives the two angles; centre and radius are then
 * mapped to the canvas.
 */
#include "polyline/bulge_arc.h"

#include <cmath>

#include "dxf/single.h"
#include "view/entities.h"
#include "view/view_mapping.h"

namespace orvalia {

namespace {
// Twice the pi constant of the angle arithmetic, not the full-precision 2*pi.
constexpr double kTwoPi = 6.28318530717958;
constexpr double kHalfPi = kPi / 2;
}  // namespace

void BulgeArc(const Main& state, const Canvas& canvas, double x1, double y1, double x2, double y2,
              double b, BulgeArcResult& out) {
    if (b == 0) return;

    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double c = std::sqrt(dx * dx + dy * dy);
    // Half the included angle, negative for a clockwise arc, hence the fabs for R.
    const double h = 2 * std::atan(b);
    const double R = std::fabs(c / (2 * std::sin(h)));
    const double d = std::sqrt(R * R - (c / 2) * (c / 2));

    // More than a half circle counter-clockwise, or less than one clockwise, puts the centre on
    // the right of the chord.
    const bool right = b > 1 || (b > -1 && b < 0);

    double a;
    if (x2 != x1) {
        a = std::atan(dy / dx);
        if (x2 < x1) a += kPi;
    } else {
        a = y2 < y1 ? -kHalfPi : kHalfPi;
    }
    // Unit vector a quarter turn clockwise from the chord, towards its right side.
    const double nx = std::cos(a - kHalfPi);
    const double ny = std::sin(a - kHalfPi);
    double I, J;
    if (right) {
        I = dx / 2 + d * nx;
        J = dy / 2 + d * ny;
    } else {
        // From (1, 0) to (0, 1) with b = 0.4142, R is 1, and d, nx and ny are 0.7071, so I = -1
        // and J = 0: the centre is the origin.
        I = dx / 2 - d * nx;
        J = dy / 2 - d * ny;
    }

    double start;
    if (I != 0) {
        start = std::atan(J / I);
        // The start vertex lies at (-I, -J) from the centre, so the half turn is added for
        // positive I.
        if (I > 0) start += kPi;
    } else {
        start = J > 0 ? -kHalfPi : kHalfPi;
    }
    double end = start + 2 * h;
    auto normalise = [](double angle) {
        while (angle > kTwoPi) angle -= kTwoPi;
        while (angle < 0) angle += kTwoPi;
        return angle;
    };
    end = normalise(end);
    start = normalise(start);
    // The angles are read counter-clockwise, so a clockwise arc is given from its other end.
    if (b < 0) std::swap(start, end);

    out.I = I;
    out.J = J;
    out.R = R;
    out.StartAngle = start;
    out.EndAngle = end;
    out.CanvasX = ToSingle(ScreenX(state, x1 + I), "canvas x");
    out.CanvasY = ToSingle(ScreenY(state, canvas, y1 + J), "canvas y");
    out.CanvasRadius = ToSingle(static_cast<double>(state.DisplayScale) * R, "canvas radius");
}

}  // namespace orvalia
