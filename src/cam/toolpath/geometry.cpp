#include "cam/toolpath/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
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
    // fmod gives a number within a turn back as it is (exactly, as it always works): the
    // difference of two angles from atan2 is one but where they lie a half turn either way.
    if (!(t > -kTwoPi && t < kTwoPi)) t = std::fmod(t, kTwoPi);
    if (t < 0) t += kTwoPi;
    return t;
}

// A number in [0, 4) that grows with the angle of (x, y) counter-clockwise from the +x axis
// as the angle does (0 for the zero vector): angles compared without atan2.
double PseudoAngle(double x, double y) {
    if (y >= 0) {
        if (x > 0) return y / (x + y);
        if (x == 0 && y == 0) return 0;
        return 1 + -x / (-x + y);
    }
    if (x <= 0) return 2 + -y / (-x - y);
    return 3 + x / (x - y);
}

// The pseudo-angle of direction (x, y) from the arc's start, in the arc's sense.
double OffsetFromStart(const Segment& s, double x, double y) {
    const double ux = s.start.x - s.centre.x, uy = s.start.y - s.centre.y;
    const double along = ux * x + uy * y, across = ux * y - uy * x;
    return PseudoAngle(along, s.ccw ? across : -across);
}

// A squared distance as searches compare it: at most the largest finite number, also where
// the square overflows or its terms came out as infinities that cancel.
double Capped(double square) {
    constexpr double kFarthest = std::numeric_limits<double>::max();
    return square < kFarthest ? square : kFarthest;
}

// Takes into the box the extremes of the arc where it passes an axis direction, `sweep` being
// its end's OffsetFromStart and `r` its radius. The directions' cosines and sines as std::cos
// and std::sin give them, so that the box is the same to the bit.
void IncludeTurns(Box& b, const Segment& s, double sweep, double r) {
    static const std::array<Point, 4> kAxes = [] {
        std::array<Point, 4> axes;
        for (int k = 0; k < 4; ++k) {
            const double a = k * std::numbers::pi / 2;
            axes[k] = {std::cos(a), std::sin(a)};
        }
        return axes;
    }();
    constexpr double kDirections[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int k = 0; k < 4; ++k)
        if (OffsetFromStart(s, kDirections[k][0], kDirections[k][1]) < sweep)
            b.Include(Point{s.centre.x + r * kAxes[k].x, s.centre.y + r * kAxes[k].y});
}

// An arc's squared distance to p, `sweep` being its end's OffsetFromStart and `radius()` giving
// its radius (asked only when the nearest point lies within the arc).
template <class Radius>
double ArcDistance2(const Segment& s, Point p, double sweep, Radius&& radius) {
    const double px = p.x - s.centre.x, py = p.y - s.centre.y;
    if (sweep > 0 && (px != 0 || py != 0) && OffsetFromStart(s, px, py) < sweep) {
        const double off = std::hypot(px, py) - radius();
        return Capped(off * off);
    }
    return std::min(Distance2(p, s.start), Distance2(p, s.end));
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

Walker::Walker(const Segment& s) : s_(s) {
    if (s.kind != Segment::Kind::Arc) return;
    angle_ = Angle(s.centre, s.start);
    endAngle_ = Angle(s.centre, s.end);
    // Sweep's figure, from the ends' angles at hand.
    const double t = Offset(angle_, endAngle_, s.ccw);
    sweep_ = s.ccw ? t : -t;
    radius_ = cam::Radius(s);
}

Walker::Walker(const Segment& s, const Figures& figures)
    : s_(s),
      angle_(figures.angle),
      endAngle_(figures.endAngle),
      sweep_(figures.sweep),
      radius_(figures.radius),
      length_(figures.length),
      hasLength_(true) {}

double Walker::Length() const {
    if (hasLength_) return length_;
    if (s_.kind == Segment::Kind::Line) return Distance(s_.start, s_.end);
    return radius_ * std::abs(sweep_);
}

void Walker::PartLengths(Point point, double& before, double& after) const {
    const Segment& s = s_;
    if (s.kind == Segment::Kind::Line) {
        before = Distance(s.start, point);
        after = Distance(point, s.end);
        return;
    }
    // Each part's radius from its start, its sweep from its ends' angles, as Length has them.
    const double middle = Angle(s.centre, point);
    const double first = Offset(angle_, middle, s.ccw), second = Offset(middle, endAngle_, s.ccw);
    before = radius_ * std::abs(s.ccw ? first : -first);
    after = Distance(s.centre, point) * std::abs(s.ccw ? second : -second);
}

double Walker::AngleOf(Point p) const {
    return Angle(s_.centre, p);
}

double Walker::NearestAt(Point p, bool* inside) const {
    return NearestAt(p, nullptr, inside);
}

double Walker::NearestAt(Point p, double angle) const {
    return NearestAt(p, &angle, nullptr);
}

double Walker::NearestAt(Point p, const double* angle, bool* inside) const {
    const Segment& s = s_;
    if (s.kind == Segment::Kind::Line) {
        const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? ((p.x - s.start.x) * dx + (p.y - s.start.y) * dy) / len2 : 0;
        return std::clamp(t, 0.0, 1.0);
    }
    const double sweep = std::abs(sweep_);
    if (sweep > 0 && (p.x != s.centre.x || p.y != s.centre.y)) {
        const double t = Offset(angle_, angle ? *angle : Angle(s.centre, p), s.ccw);
        if (t < sweep) {
            if (inside) *inside = true;
            return t / sweep;
        }
    }
    // The nearer end, told by the squares where they differ by far more than their rounding
    // and hypot's could make up (so that the distances compare the same way), else by hypot.
    const double ax = p.x - s.start.x, ay = p.y - s.start.y;
    const double bx = p.x - s.end.x, by = p.y - s.end.y;
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
    constexpr double kApart = 1 - 1e-12, kLeast = 1e-280, kMost = 1e280;
    if (a2 > kLeast && b2 > kLeast && a2 < kMost && b2 < kMost) {
        if (a2 < b2 * kApart) return 0;
        if (b2 < a2 * kApart) return 1;
    }
    return Distance(p, s.start) <= Distance(p, s.end) ? 0 : 1;
}

Point Walker::At(double at) const {
    const Segment& s = s_;
    if (at <= 0) return s.start;
    if (at >= 1) return s.end;
    if (s.kind == Segment::Kind::Line)
        return {s.start.x + (s.end.x - s.start.x) * at, s.start.y + (s.end.y - s.start.y) * at};
    const double a = angle_ + sweep_ * at;
    return {s.centre.x + radius_ * std::cos(a), s.centre.y + radius_ * std::sin(a)};
}

Point PointAt(const Segment& s, double at) {
    if (at <= 0) return s.start;
    if (at >= 1) return s.end;
    return Walker(s).At(at);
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
        const double sweep = OffsetFromStart(s, s.end.x - s.centre.x, s.end.y - s.centre.y);
        if (sweep > 0) IncludeTurns(b, s, sweep, Radius(s));
    }
    return b;
}

Box Bounds(const Segment& s, Figures& figures) {
    Box b{s.start.x, s.start.y, s.start.x, s.start.y};
    b.Include(s.end);
    figures = {};
    if (s.kind != Segment::Kind::Arc) {
        figures.length = Distance(s.start, s.end);
        return b;
    }
    Figures& f = figures;
    f.turn = OffsetFromStart(s, s.end.x - s.centre.x, s.end.y - s.centre.y);
    f.radius = Radius(s);
    f.angle = Angle(s.centre, s.start);
    f.endAngle = Angle(s.centre, s.end);
    const double t = Offset(f.angle, f.endAngle, s.ccw);
    f.sweep = s.ccw ? t : -t;
    f.length = f.radius * std::abs(f.sweep);
    if (f.turn > 0) IncludeTurns(b, s, f.turn, f.radius);
    return b;
}

Box Bounds(const Path& p) {
    if (p.segments.empty()) return {};
    Box b = Bounds(p.segments.front());
    for (std::size_t k = 1; k < p.segments.size(); ++k) b.Include(Bounds(p.segments[k]));
    return b;
}

double SignedArea(const Path& p) {
    double twice = 0;
    for (const Segment& s : p.segments) {
        twice += s.start.x * s.end.y - s.end.x * s.start.y;
        if (s.kind == Segment::Kind::Arc) {
            // The circular segment between the chord and the arc.
            // The sweep from one atan2 of the ends' cross and dot products (Sweep's, up to
            // rounding, which an area can bear).
            const double ux = s.start.x - s.centre.x, uy = s.start.y - s.centre.y;
            const double vx = s.end.x - s.centre.x, vy = s.end.y - s.centre.y;
            double sweep = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
            if (!s.ccw) sweep = -sweep;
            if (sweep < 0) sweep += kTwoPi;
            if (!s.ccw) sweep = -sweep;
            const double r = Radius(s);
            twice += r * r * (sweep - std::sin(sweep));
        }
    }
    return twice / 2;
}

Nearest NearestOn(const Segment& s, Point p) {
    return Walker(s).NearestOn(p);
}

Nearest Walker::NearestOn(Point p) const {
    const Walker& walk = *this;
    const Segment& s = s_;
    bool inside = false;
    const double t = walk.NearestAt(p, &inside);
    if (s.kind == Segment::Kind::Line) {
        const Point q = walk.At(t);
        return {q, t, Distance(p, q)};
    }
    if (inside) {
        const double r = walk.Radius();
        const double d = Distance(p, s.centre);
        const Point q{s.centre.x + (p.x - s.centre.x) * r / d,
                      s.centre.y + (p.y - s.centre.y) * r / d};
        return {q, t, Distance(p, q)};
    }
    return t == 0 ? Nearest{s.start, 0, Distance(p, s.start)}
                  : Nearest{s.end, 1, Distance(p, s.end)};
}

namespace {

double LineDistance2(const Segment& s, Point p) {
    const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? ((p.x - s.start.x) * dx + (p.y - s.start.y) * dy) / len2 : 0;
    // A length whose square overflows leaves no fraction: the nearer end then stands in.
    if (!(t >= 0 && t <= 1)) return std::min(Distance2(p, s.start), Distance2(p, s.end));
    return Distance2(p, PointAt(s, t));
}

}  // namespace

double Distance2(const Segment& s, Point p) {
    if (s.kind == Segment::Kind::Line) return LineDistance2(s, p);
    return ArcDistance2(s, p, OffsetFromStart(s, s.end.x - s.centre.x, s.end.y - s.centre.y),
                        [&] { return Radius(s); });
}

double Distance2(const Segment& s, Point p, const Figures& figures) {
    if (s.kind == Segment::Kind::Line) return LineDistance2(s, p);
    return ArcDistance2(s, p, figures.turn, [&] { return figures.radius; });
}

std::uint64_t HilbertIndex(Point p, const Box& frame) {
    constexpr int kBits = 16;
    constexpr double kSteps = (1u << kBits) - 1;
    auto step = [&](double v, double lo, double hi) {
        const double f = hi > lo ? (v - lo) / (hi - lo) : 0;
        // Also a NaN lands on the edge: the comparisons fail for it.
        return static_cast<std::uint32_t>(f > 0 ? (f < 1 ? f * kSteps : kSteps) : 0);
    };
    std::uint32_t x = step(p.x, frame.minX, frame.maxX), y = step(p.y, frame.minY, frame.maxY);
    std::uint64_t d = 0;
    // Each level's quadrant, then the lower bits turned into its frame: mirrored (the bits below
    // s flipped, as s - 1 - v leaves them) and swapped in the lower quadrants. By masks, not
    // branches: which way a point goes at each level is as good as random.
    for (std::uint32_t s = 1u << (kBits - 1); s > 0; s >>= 1) {
        const std::uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
        d += static_cast<std::uint64_t>(s) * s * ((3 * rx) ^ ry);
        const std::uint32_t lower = 0u - (ry ^ 1u);  // all ones in the lower quadrants
        const std::uint32_t mirror = (0u - rx) & lower & (s - 1);
        x ^= mirror, y ^= mirror;
        const std::uint32_t swap = (x ^ y) & lower;
        x ^= swap, y ^= swap;
    }
    return d;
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
