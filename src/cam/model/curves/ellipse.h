#pragma once

#include <cstddef>

#include "cam/model/curves/vec.h"

namespace orvalia::cam::curves {

// An elliptical arc in the XY plane as the image of the unit circle under an affine map:
// P(t) = centre + u·cos t + v·sin t for t from `start` to `end` (start < end ≤ start + 2π).
// u and v are conjugate semi-diameters, not necessarily the axes, so that any affine map of
// an ellipse (an unevenly scaled block, a tilted plane seen from above) is again one: map the
// centre as a point and u, v as vectors. The arc runs counter-clockwise when u × v > 0.
struct EllipticArc {
    Point centre, u, v;
    double start = 0, end = 0;

    Point At(double t) const;
    Point Derivative(double t) const;  // dP/dt
    bool Full() const;
    EllipticArc Mapped(const Projection& map) const;  // map's XY part only (a 2D affine map)
};

// The principal form of an elliptical arc: semi-axes a ≥ b ≥ 0 along `major` and its quarter
// turn, the arc's parameters measured from the major axis, and its sense.
struct EllipseAxes {
    Point centre;
    Point major;   // semi-major axis vector, length a
    double ratio;  // b / a, in [0, 1]
    bool ccw;
};
EllipseAxes Axes(const EllipticArc& arc);

// Whether u and v are perpendicular and of one length within `tolerance` (mm): then the arc
// is a circular one of that radius about the centre, cut as arcs directly.
bool IsCircular(const EllipticArc& arc, double tolerance);
// Whether u and v are parallel: the ellipse is seen edge-on and collapses to a line.
bool IsFlat(const EllipticArc& arc);

// The DXF ELLIPSE in world coordinates: centre, major axis end point relative to the centre,
// extrusion (the plane's normal; the parameters run counter-clockwise about it), ratio of the
// minor to the major axis, start and end parameters in radians. Checks it (zero major axis,
// ratio outside (0, 1], zero or parallel extrusion, non-finite values) and throws a Failure
// naming `line`; then maps it with `map`. Equal parameters give an empty arc (start == end),
// parameters equal modulo 2π a full ellipse.
struct DxfEllipse {
    Vec3 centre, major, extrusion{0, 0, 1};
    double ratio = 1, start = 0, end = 0;
};
EllipticArc MapEllipse(const DxfEllipse& ellipse, const Projection& map, std::size_t line);

// A DXF circle or arc (already in world coordinates: centre, radius, the plane's two unit axes
// from the arbitrary axis algorithm, angles in radians counter-clockwise about the normal) as
// an elliptical arc under `map`: what an unevenly scaled block or a tilted plane makes of it.
EllipticArc MapCircle(Vec3 centre, double radius, Vec3 axis_x, Vec3 axis_y, double start,
                      double end, const Projection& map);

// The counter-clockwise span from `start` to `end` as DXF readers take it: 0 for equal
// values, 2π for values equal modulo 2π, else in (0, 2π).
double ParameterSpan(double start, double end);

}  // namespace orvalia::cam::curves
