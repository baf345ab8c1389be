#pragma once

#include <cmath>

namespace orvalia::cam {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}

// A general affine map of space, in double: p' = m p + t, m by columns. Block copies compose
// these (base point, scale, rotation, insertion point, the insert's OCS, the drawing's units),
// so uneven scale and tilted planes survive to the stage that turns them into curves.
struct Affine {
    Vec3 cx{1, 0, 0}, cy{0, 1, 0}, cz{0, 0, 1};  // images of the unit vectors
    Vec3 t{};

    Vec3 Apply(Vec3 p) const { return p.x * cx + p.y * cy + p.z * cz + t; }
    Vec3 ApplyLinear(Vec3 v) const { return v.x * cx + v.y * cy + v.z * cz; }

    // This map after `inner`: (this ∘ inner)(p) = this(inner(p)).
    Affine After(const Affine& inner) const {
        return {ApplyLinear(inner.cx), ApplyLinear(inner.cy), ApplyLinear(inner.cz),
                Apply(inner.t)};
    }

    static Affine Translation(Vec3 v) { return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, v}; }
    static Affine Scaling(double sx, double sy, double sz) {
        return {{sx, 0, 0}, {0, sy, 0}, {0, 0, sz}, {}};
    }
    static Affine RotationZ(double radians) {
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        return {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {}};
    }
};

// An extrusion of (0, 0, 1) within this is the world's Z: the DXF reference's arbitrary axis
// algorithm takes 1/64 as its bound, and writers round the normal to far fewer digits.
inline constexpr double kArbitraryAxisBound = 1.0 / 64.0;

// The object coordinate system of an extrusion direction, by the arbitrary axis algorithm:
// the map from OCS to world coordinates. A zero extrusion is taken as (0, 0, 1).
inline Affine OcsToWorld(Vec3 extrusion) {
    const double length = Length(extrusion);
    if (!(length > 0)) return {};
    const Vec3 n = (1 / length) * extrusion;
    if (n == Vec3{0, 0, 1}) return {};
    const Vec3 ax = std::fabs(n.x) < kArbitraryAxisBound && std::fabs(n.y) < kArbitraryAxisBound
                        ? Cross({0, 1, 0}, n)
                        : Cross({0, 0, 1}, n);
    const Vec3 ux = (1 / Length(ax)) * ax;
    const Vec3 ay = Cross(n, ux);
    const Vec3 uy = (1 / Length(ay)) * ay;
    return {ux, uy, n, {}};
}

}  // namespace orvalia::cam
