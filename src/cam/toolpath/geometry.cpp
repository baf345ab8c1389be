#include "cam/toolpath/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvalia::cam {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double Angle(Point from, Point to) {
    return std::atan2(to.y - from.y, to.x - from.x);
}

// How far `angle` lies from `from` in the arc's sense, in [0, 2 pi).
double Offset(double from, double angle, bool ccw) {
    double t = ccw ? angle - from : from - angle;
    t = std::fmod(t, kTwoPi);
    if (t < 0) t += kTwoPi;
    return t;
}

}  // namespace

double Box::Distance(Point p) const {
    const double dx = std::max({minX - p.x, 0.0, p.x - maxX});
    const double dy = std::max({minY - p.y, 0.0, p.y - maxY});
    return std::hypot(dx, dy);
}

void Box::Include(Point p) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
}

void Box::Include(const Box& b) {
    minX = std::min(minX, b.minX), maxX = std::max(maxX, b.maxX);
    minY = std::min(minY, b.minY), maxY = std::max(maxY, b.maxY);
}

double Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

double Radius(const Segment& s) {
    return Distance(s.centre, s.start);
}

double Sweep(const Segment& s) {
    if (s.kind != Segment::Kind::Arc) return 0;
    // An arc never closes on itself, so equal angles mean a vanishing arc, never a full turn.
    const double t = Offset(Angle(s.centre, s.start), Angle(s.centre, s.end), s.ccw);
    return s.ccw ? t : -t;
}

double Length(const Segment& s) {
    if (s.kind == Segment::Kind::Line) return Distance(s.start, s.end);
    return Radius(s) * std::abs(Sweep(s));
}

double Length(const Path& p) {
    double sum = 0;
    for (const Segment& s : p.segments) sum += Length(s);
    return sum;
}

Segment Reversed(const Segment& s) {
    Segment r = s;
    std::swap(r.start, r.end);
    if (r.kind == Segment::Kind::Arc) r.ccw = !r.ccw;
    return r;
}

void Reverse(Path& p) {
    std::reverse(p.segments.begin(), p.segments.end());
    for (Segment& s : p.segments) s = Reversed(s);
}

Point PointAt(const Segment& s, double at) {
    if (at <= 0) return s.start;
    if (at >= 1) return s.end;
    if (s.kind == Segment::Kind::Line)
        return {s.start.x + (s.end.x - s.start.x) * at, s.start.y + (s.end.y - s.start.y) * at};
    const double a = Angle(s.centre, s.start) + Sweep(s) * at;
    const double r = Radius(s);
    return {s.centre.x + r * std::cos(a), s.centre.y + r * std::sin(a)};
}

Point Midpoint(const Segment& s) {
    return PointAt(s, 0.5);
}

Segment Part(const Segment& s, double from, double to) {
    Segment part = s;
    part.start = PointAt(s, from);
    part.end = PointAt(s, to);
    return part;
}

Box Bounds(const Segment& s) {
    Box b{s.start.x, s.start.y, s.start.x, s.start.y};
    b.Include(s.end);
    if (s.kind == Segment::Kind::Arc) {
        const double a0 = Angle(s.centre, s.start);
        const double sweep = std::abs(Sweep(s));
        const double r = Radius(s);
        for (int k = 0; k < 4; ++k) {
            const double a = k * std::numbers::pi / 2;
            if (Offset(a0, a, s.ccw) < sweep)
                b.Include(Point{s.centre.x + r * std::cos(a), s.centre.y + r * std::sin(a)});
        }
    }
    return b;
}

Box Bounds(const Path& p) {
    if (p.segments.empty()) return {};
    Box b = Bounds(p.segments.front());
    for (const Segment& s : p.segments) b.Include(Bounds(s));
    return b;
}

double SignedArea(const Path& p) {
    double twice = 0;
    for (const Segment& s : p.segments) {
        twice += s.start.x * s.end.y - s.end.x * s.start.y;
        if (s.kind == Segment::Kind::Arc) {
            // The circular segment between the chord and the arc.
            const double r = Radius(s), sweep = Sweep(s);
            twice += r * r * (sweep - std::sin(sweep));
        }
    }
    return twice / 2;
}

Nearest NearestOn(const Segment& s, Point p) {
    if (s.kind == Segment::Kind::Line) {
        const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - s.start.x) * dx + (p.y - s.start.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const Point q = PointAt(s, t);
        return {q, t, Distance(p, q)};
    }
    const double sweep = std::abs(Sweep(s));
    if (sweep > 0 && (p.x != s.centre.x || p.y != s.centre.y)) {
        const double t = Offset(Angle(s.centre, s.start), Angle(s.centre, p), s.ccw);
        if (t < sweep) {
            const double r = Radius(s);
            const double d = Distance(p, s.centre);
            const Point q{s.centre.x + (p.x - s.centre.x) * r / d,
                          s.centre.y + (p.y - s.centre.y) * r / d};
            return {q, t / sweep, Distance(p, q)};
        }
    }
    const double ds = Distance(p, s.start), de = Distance(p, s.end);
    return ds <= de ? Nearest{s.start, 0, ds} : Nearest{s.end, 1, de};
}

bool Inside(const Path& closed, Point p, double margin, bool& onBoundary) {
    onBoundary = false;
    bool inside = false;
    // A monotone piece from a to b crosses the ray when its ends lie on different sides of the
    // ray's line, the upper end counted as above: a vertex on the ray is then counted once.
    auto crosses = [&](Point a, Point b) { return (a.y > p.y) != (b.y > p.y); };
    for (const Segment& s : closed.segments) {
        if (s.kind == Segment::Kind::Line) {
            if (crosses(s.start, s.end)) {
                const double x =
                    s.start.x + (p.y - s.start.y) * (s.end.x - s.start.x) / (s.end.y - s.start.y);
                if (x > p.x) inside = !inside;
            }
            if (!onBoundary && std::min(s.start.x, s.end.x) - margin <= p.x &&
                std::max(s.start.x, s.end.x) + margin >= p.x &&
                std::min(s.start.y, s.end.y) - margin <= p.y &&
                std::max(s.start.y, s.end.y) + margin >= p.y && NearestOn(s, p).distance <= margin)
                onBoundary = true;
            continue;
        }
        const double r = Radius(s);
        if (std::abs(p.y - s.centre.y) > r + margin && !crosses(s.start, s.end)) continue;
        if (!onBoundary && NearestOn(s, p).distance <= margin) onBoundary = true;
        // Split where the arc turns in y (at the top and the bottom of its circle).
        const double a0 = Angle(s.centre, s.start);
        const double sweep = std::abs(Sweep(s));
        double cuts[4] = {0, 0, 0, 0};
        Point ends[4] = {s.start, {}, {}, {}};
        int count = 1;
        double turns[2] = {Offset(a0, std::numbers::pi / 2, s.ccw),
                           Offset(a0, -std::numbers::pi / 2, s.ccw)};
        if (turns[0] > turns[1]) std::swap(turns[0], turns[1]);
        for (double t : turns) {
            if (t > 0 && t < sweep) {
                cuts[count] = t;
                const bool top = std::sin(a0 + (s.ccw ? t : -t)) > 0;
                ends[count++] = {s.centre.x, s.centre.y + (top ? r : -r)};
            }
        }
        cuts[count] = sweep;
        ends[count] = s.end;
        for (int i = 0; i < count; ++i) {
            if (!crosses(ends[i], ends[i + 1])) continue;
            const double mid = a0 + (s.ccw ? 1 : -1) * (cuts[i] + cuts[i + 1]) / 2;
            const double dy = p.y - s.centre.y;
            const double dx = std::sqrt(std::max(0.0, r * r - dy * dy));
            const double x = std::cos(mid) >= 0 ? s.centre.x + dx : s.centre.x - dx;
            if (x > p.x) inside = !inside;
        }
    }
    return inside;
}

}  // namespace orvalia::cam
