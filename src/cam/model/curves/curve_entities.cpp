// The curve stage's side of the flattening: ELLIPSE and SPLINE entities from their pairs, and
// the arcs, circles and bulges that an uneven scale or a tilted plane makes elliptical.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "cam/model/curves/ellipse.h"
#include "cam/model/curves/fit.h"
#include "cam/model/curves/nurbs.h"
#include "cam/model/flatten.h"
#include "platform/failure.h"

namespace orvalia::cam {
namespace {

using curves::DxfEllipse;
using curves::DxfSpline;
using curves::EllipticArc;
using curves::Projection;

constexpr double kTau = 2 * std::numbers::pi;

double Radians(double degrees) {
    return degrees * (std::numbers::pi / 180);
}

// The coordinate a code of the 10/20/30 family sets: 0 for X, 1 for Y, 2 for Z.
void Set(Vec3& v, int code, double value) {
    const int axis = code >= 200 ? (code - 210) / 10 : (code / 10) - 1;
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

DxfEllipse ReadEllipse(const Entity& e) {
    DxfEllipse out;
    out.end = kTau;
    out.extrusion = e.extrusion;  // the reader takes 210/220/230 for every kind
    for (const auto& [code, value] : e.raw) {
        switch (code) {
            case 10:
            case 20:
            case 30:
                Set(out.centre, code, value);
                break;
            case 11:
            case 21:
            case 31:
                Set(out.major, code - 1, value);
                break;
            case 210:
            case 220:
            case 230:
                Set(out.extrusion, code, value);
                break;
            case 40:
                out.ratio = value;
                break;
            case 41:
                out.start = value;
                break;
            case 42:
                out.end = value;
                break;
            default:
                break;
        }
    }
    return out;
}

[[noreturn]] void FailSpline(const Entity& e, const std::string& what) {
    throw Failure("SPLINE at line " + std::to_string(e.line) + ": " + what);
}

DxfSpline ReadSpline(const Entity& e) {
    DxfSpline out;
    std::int64_t declared_knots = -1, declared_control = -1, declared_fit = -1;
    Vec3 start_tangent, end_tangent;
    bool has_start = false, has_end = false;
    for (const auto& [code, value] : e.raw) {
        switch (code) {
            case 70:
                out.periodic = (static_cast<std::int64_t>(value) & 2) != 0;
                break;
            case 71:
                out.degree = static_cast<int>(std::clamp(value, -1.0, 1000.0));
                break;
            case 72:
                declared_knots = static_cast<std::int64_t>(value);
                break;
            case 73:
                declared_control = static_cast<std::int64_t>(value);
                break;
            case 74:
                declared_fit = static_cast<std::int64_t>(value);
                break;
            case 40:
                out.knots.push_back(value);
                break;
            case 41:
                out.weights.push_back(value);
                break;
            // Each X begins a point; a Y or Z before any X is a broken file.
            case 10:
                out.control.push_back({value, 0, 0});
                break;
            case 20:
            case 30:
                if (out.control.empty())
                    FailSpline(e, "a control point's Y or Z comes before its X");
                Set(out.control.back(), code, value);
                break;
            case 11:
                out.fit.push_back({value, 0, 0});
                break;
            case 21:
            case 31:
                if (out.fit.empty()) FailSpline(e, "a fit point's Y or Z comes before its X");
                Set(out.fit.back(), code - 1, value);
                break;
            case 12:
            case 22:
            case 32:
                Set(start_tangent, code - 2, value);
                has_start = true;
                break;
            case 13:
            case 23:
            case 33:
                Set(end_tangent, code - 3, value);
                has_end = true;
                break;
            default:
                break;
        }
    }
    auto check = [&](std::int64_t declared, std::size_t actual, const char* what) {
        if (declared >= 0 && static_cast<std::size_t>(declared) != actual)
            FailSpline(e, "says it has " + std::to_string(declared) + " " + what + " but has " +
                              std::to_string(actual));
    };
    check(declared_knots, out.knots.size(), "knots");
    check(declared_control, out.control.size(), "control points");
    check(declared_fit, out.fit.size(), "fit points");
    if (has_start) out.start_tangent = start_tangent;
    if (has_end) out.end_tangent = end_tangent;
    return out;
}

curves::FitOptions Options(const CurveRequest& r) {
    curves::FitOptions options;
    options.tolerance = r.tolerance;
    options.max_pieces = r.maxPieces > 0 ? static_cast<std::size_t>(r.maxPieces) : 0;
    options.what = r.entity.name + " at line " + std::to_string(r.entity.line);
    // The words of the flattening's own message: the limit is the drawing's, not the curve's.
    options.beyond = "the drawing expands to more than " + std::to_string(r.segmentLimit) +
                     " segments and block copies, at the " + options.what + " fitted within " +
                     curves::Shown(r.tolerance) +
                     " mm (--max-segments raises the limit, --tolerance lowers the need)";
    return options;
}

// Joins a piece to the path: ends that differ in the last bits (a point computed twice) are
// made one, so that the chain stays exact.
void Append(Path& path, std::vector<Segment>& pieces) {
    if (path.segments.empty()) {
        // A whole curve: its pieces become the path, joined where they stand.
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const Point last = pieces[i - 1].end;
            Segment& s = pieces[i];
            if (std::abs(last.x - s.start.x) + std::abs(last.y - s.start.y) <= 1e-9) s.start = last;
        }
        path.segments.swap(pieces);
        pieces.clear();
        return;
    }
    for (Segment& s : pieces) {
        if (!path.segments.empty()) {
            const Point last = path.segments.back().end;
            if (std::abs(last.x - s.start.x) + std::abs(last.y - s.start.y) <= 1e-9) s.start = last;
        }
        path.segments.push_back(s);
    }
    pieces.clear();
}

void Circle(const CurveRequest& r, Path& path) {
    const Entity& e = r.entity;
    double start = 0, end = kTau;
    if (e.kind == Kind::Arc) {
        start = Radians(e.startAngle);
        double span = std::fmod(e.endAngle - e.startAngle, 360.0);
        if (span <= 0) span += 360;  // equal angles: the whole circle, as for a round arc
        end = start + Radians(span);
    }
    const EllipticArc arc = curves::MapCircle(e.p[0], e.radius, {1, 0, 0}, {0, 1, 0}, start, end,
                                              Projection::Of(r.toWorld));
    std::vector<Segment> pieces;
    curves::FitEllipse(arc, Options(r), pieces);
    Append(path, pieces);
    path.closed = e.kind == Kind::Circle || arc.Full();
}

// A polyline with bulges under a map that does not keep circles: each bulge's arc becomes the
// elliptical arc it is mapped to.
void Polyline(const CurveRequest& r, Path& path) {
    const Entity& e = r.entity;
    const Projection map = Projection::Of(r.toWorld);
    const std::size_t n = e.vertices.size();
    const std::size_t count = e.closed ? n : (n == 0 ? 0 : n - 1);
    curves::FitOptions options = Options(r);
    std::vector<Segment> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        const Vertex& v = e.vertices[i];
        const Vertex& w = e.vertices[(i + 1) % n];
        const Vec3 p{v.x, v.y, e.elevation}, q{w.x, w.y, e.elevation};
        const Point a = map.Apply(p), b = map.Apply(q);
        if (a == b) continue;
        const double chord = std::hypot(w.x - v.x, w.y - v.y);
        if (v.bulge == 0 || chord == 0) {
            pieces.push_back(Segment::MakeLine(a, b));
        } else {
            // The bulge is the tangent of a quarter of the arc's angle; the centre lies on the
            // chord's left normal for a positive bulge.
            const double angle = 4 * std::atan(v.bulge);
            const double radius = chord / (2 * std::sin(std::abs(angle) / 2));
            const double k = (1 - v.bulge * v.bulge) / (4 * v.bulge);
            const Vec3 c{(p.x + q.x) / 2 - k * (q.y - p.y), (p.y + q.y) / 2 + k * (q.x - p.x),
                         e.elevation};
            const double a0 = std::atan2(p.y - c.y, p.x - c.x);
            // A clockwise arc is the counter-clockwise one of the mirrored parameter.
            const double sense = angle > 0 ? 1 : -1;
            EllipticArc arc = curves::MapCircle(c, radius, {1, 0, 0}, {0, sense, 0}, sense * a0,
                                                sense * a0 + std::abs(angle), map);
            options.max_pieces = r.maxPieces > static_cast<std::int64_t>(path.segments.size())
                                     ? static_cast<std::size_t>(r.maxPieces) - path.segments.size()
                                     : 0;
            curves::FitEllipse(arc, options, pieces);
            if (!pieces.empty()) pieces.back().end = b;  // the next vertex exactly
        }
        Append(path, pieces);
    }
    path.closed = !path.segments.empty() && path.segments.front().start == path.segments.back().end;
}

}  // namespace

bool FlattenCurve(const CurveRequest& r, Path& path) {
    const Entity& e = r.entity;
    std::vector<Segment> pieces;
    switch (e.kind) {
        case Kind::Ellipse: {
            const EllipticArc arc =
                curves::MapEllipse(ReadEllipse(e), Projection::Of(r.toWorld), e.line);
            curves::FitEllipse(arc, Options(r), pieces);
            Append(path, pieces);
            path.closed = arc.Full();
            return true;
        }
        case Kind::Spline: {
            const curves::Nurbs nurbs =
                curves::MapSpline(ReadSpline(e), Projection::Of(r.toWorld), e.line);
            curves::FitNurbs(nurbs, Options(r), pieces);
            Append(path, pieces);
            path.closed =
                !path.segments.empty() && path.segments.front().start == path.segments.back().end;
            return true;
        }
        case Kind::Arc:
        case Kind::Circle:
            Circle(r, path);
            return true;
        case Kind::LwPolyline:
        case Kind::Polyline:
            Polyline(r, path);
            return true;
        default:
            return false;
    }
}

}  // namespace orvalia::cam
