#pragma once

#include <cmath>

#include "cam/model/path.h"

namespace orvalia::cam::curves {

// Plain vector arithmetic for the curve code, in double precision.
struct Vec3 {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(double s, Vec3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}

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
    return std::hypot(a.x, a.y);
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
struct Affine {
    double xx = 1, xy = 0, xz = 0, x0 = 0;
    double yx = 0, yy = 1, yz = 0, y0 = 0;

    Point Apply(Vec3 p) const {
        return {xx * p.x + xy * p.y + xz * p.z + x0, yx * p.x + yy * p.y + yz * p.z + y0};
    }
    Point ApplyLinear(Vec3 v) const {
        return {xx * v.x + xy * v.y + xz * v.z, yx * v.x + yy * v.y + yz * v.z};
    }
};

}  // namespace orvalia::cam::curves
