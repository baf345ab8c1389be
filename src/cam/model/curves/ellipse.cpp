#include "cam/model/curves/ellipse.h"

#include <cmath>
#include <numbers>
#include <string>

#include "platform/failure.h"

namespace orvalia::cam::curves {
namespace {

constexpr double kTau = 2 * std::numbers::pi;
// Parameters closer than this are one angle: far below what a double angle read from a DXF
// file distinguishes in practice, far above the last bit of 2π.
constexpr double kAngleEqual = 1e-12;

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

[[noreturn]] void Fail(std::size_t line, const std::string& what) {
    throw Failure("ELLIPSE at line " + std::to_string(line) + ": " + what);
}

}  // namespace

Point EllipticArc::At(double t) const {
    return centre + std::cos(t) * u + std::sin(t) * v;
}

Point EllipticArc::Derivative(double t) const {
    return std::cos(t) * v - std::sin(t) * u;
}

bool EllipticArc::Full() const {
    return end - start >= kTau - kAngleEqual;
}

EllipticArc EllipticArc::Mapped(const Projection& map) const {
    EllipticArc out = *this;
    out.centre = map.Apply({centre.x, centre.y, 0});
    out.u = map.ApplyLinear({u.x, u.y, 0});
    out.v = map.ApplyLinear({v.x, v.y, 0});
    return out;
}

EllipseAxes Axes(const EllipticArc& arc) {
    // The extremes of |P(t) - centre|² = |u|²cos²t + 2u·v sin t cos t + |v|²sin²t lie where
    // tan 2t = 2u·v / (|u|² - |v|²).
    const double uu = Dot(arc.u, arc.u), vv = Dot(arc.v, arc.v), uv = Dot(arc.u, arc.v);
    const double t = 0.5 * std::atan2(2 * uv, uu - vv);
    Point a = std::cos(t) * arc.u + std::sin(t) * arc.v;
    Point b =
        std::cos(t + std::numbers::pi / 2) * arc.u + std::sin(t + std::numbers::pi / 2) * arc.v;
    double la = Length(a), lb = Length(b);
    if (lb > la) {
        std::swap(a, b);
        std::swap(la, lb);
    }
    return {arc.centre, a, la > 0 ? lb / la : 0, Cross(arc.u, arc.v) >= 0};
}

bool IsCircular(const EllipticArc& arc, double tolerance) {
    const double uu = Length(arc.u), vv = Length(arc.v);
    // The distance of P(t) from the centre varies by at most |‖u‖ - ‖v‖| + |u·v|/r.
    const double r = 0.5 * (uu + vv);
    return r > 0 && std::abs(uu - vv) + std::abs(Dot(arc.u, arc.v)) / r <= tolerance;
}

bool IsFlat(const EllipticArc& arc) {
    // Relative to the size: the ratio of the axes below the last digits of a double.
    const double scale = Dot(arc.u, arc.u) + Dot(arc.v, arc.v);
    return std::abs(Cross(arc.u, arc.v)) <= 1e-12 * scale;
}

double ParameterSpan(double start, double end) {
    if (std::abs(end - start) <= kAngleEqual) return 0;
    double s = std::fmod(start, kTau);
    if (s < 0) s += kTau;
    double e = std::fmod(end, kTau);
    if (e < 0) e += kTau;
    if (std::abs(s - e) <= kAngleEqual || std::abs(std::abs(s - e) - kTau) <= kAngleEqual)
        return kTau;
    if (e < s) e += kTau;
    return e - s;
}

EllipticArc MapEllipse(const DxfEllipse& e, const Projection& map, std::size_t line) {
    if (!Finite(e.centre) || !Finite(e.major) || !Finite(e.extrusion) || !std::isfinite(e.ratio) ||
        !std::isfinite(e.start) || !std::isfinite(e.end))
        Fail(line, "a value is not a finite number");
    const double a = Length(e.major);
    if (!(a > 0)) Fail(line, "the major axis has zero length");
    if (!(e.ratio > 0) || e.ratio > 1)
        Fail(line, "the ratio of the axes must be above 0 and at most 1, not " + Shown(e.ratio));
    const Vec3 side = Cross(e.extrusion, e.major);
    const double side_length = Length(side);
    // The extrusion must stand clear of the major axis to give the plane a minor direction.
    if (!(side_length > 1e-12 * a * Length(e.extrusion)))
        Fail(line, "the extrusion is zero or along the major axis");
    const Vec3 minor = (a * e.ratio / side_length) * side;
    const double span = ParameterSpan(e.start, e.end);
    double start = std::fmod(e.start, kTau);
    if (start < 0) start += kTau;
    return {map.Apply(e.centre), map.ApplyLinear(e.major), map.ApplyLinear(minor), start,
            start + span};
}

EllipticArc MapCircle(Vec3 centre, double radius, Vec3 axis_x, Vec3 axis_y, double start,
                      double end, const Projection& map) {
    const double span = ParameterSpan(start, end);
    double s = std::fmod(start, kTau);
    if (s < 0) s += kTau;
    return {map.Apply(centre), map.ApplyLinear(radius * axis_x), map.ApplyLinear(radius * axis_y),
            s, s + span};
}

}  // namespace orvalia::cam::curves
