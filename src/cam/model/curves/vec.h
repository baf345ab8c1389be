#pragma once

#include <charconv>
#include <cmath>
#include <string>

#include "cam/model/path.h"
#include "cam/model/transform.h"

namespace orvalia::cam::curves {

// The drawing's space is the model's (Vec3 with Dot, Cross, Length); the plane's points are
// the path's, with the arithmetic below.
using orvalia::cam::Vec3;

inline Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
inline Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
inline Point operator*(double s, Point a) {
    return {s * a.x, s * a.y};
}
inline double Dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}
inline double Cross(Point a, Point b) {
    return a.x * b.y - a.y * b.x;
}
inline double Length(Point a) {
    // Not std::hypot: its guard against overflow costs more than the whole fit around it, and
    // the model's coordinates stay far below the square root of the largest double.
    return std::sqrt(a.x * a.x + a.y * a.y);
}
inline double Distance(Point a, Point b) {
    return Length(b - a);
}
inline Point Perp(Point a) {
    return {-a.y, a.x};
}  // a turned a quarter counter-clockwise

// A map of the drawing's 3D space onto the machine's XY plane: p ↦ linear·p + offset, the rows
// of `linear` giving X and Y. Block copies, units, extrusion and the drop of Z compose into it;
// every curve here is affine-invariant except fit-point interpolation, which therefore runs
// before the map.
struct Projection {
    double xx = 1, xy = 0, xz = 0, x0 = 0;
    double yx = 0, yy = 1, yz = 0, y0 = 0;

    Point Apply(Vec3 p) const {
        return {xx * p.x + xy * p.y + xz * p.z + x0, yx * p.x + yy * p.y + yz * p.z + y0};
    }
    Point ApplyLinear(Vec3 v) const {
        return {xx * v.x + xy * v.y + xz * v.z, yx * v.x + yy * v.y + yz * v.z};
    }
    // The model's map of space followed by the drop of Z.
    static Projection Of(const cam::Affine& m) {
        return {m.cx.x, m.cy.x, m.cz.x, m.t.x, m.cx.y, m.cy.y, m.cz.y, m.t.y};
    }
};

// A number for a message, the same under every locale.
inline std::string Shown(double value) {
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

}  // namespace orvalia::cam::curves
