/*
 * Measures how well a chain of line and arc segments follows a curve and how well its pieces join.
 * SweepOf turns an arc's two ends and sense into a signed angle, on which the sampling and the
 * distance to an arc rest. TwoWayDeviation builds on both, with boxes to skip far-off segments and
 * samples. The other checks look at the chain alone: gaps, kinks and arcs whose ends disagree
 * about the radius. The functions return numbers or a yes or no, and the tests set the limits.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "cam/model/path.h"

namespace orvalia::cam::curves::testing {

// Dense, independent measures of a fitted chain against the curve it stands for.

inline double Dist(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Radians, above 0 and up to a full turn when counter-clockwise, and the negative of that range
// when clockwise. From 170 to -170 degrees counter-clockwise the raw difference is -340, which
// becomes 20. Equal start and end angles count as a full circle, not as an empty arc.
inline double SweepOf(const Segment& s) {
    const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
    const double a1 = std::atan2(s.end.y - s.centre.y, s.end.x - s.centre.x);
    double sweep = a1 - a0;
    const double tau = 2 * std::numbers::pi;
    if (s.ccw) {
        while (sweep <= 0) sweep += tau;
    } else {
        while (sweep >= 0) sweep -= tau;
    }
    return sweep;
}

// `n` + 1 points along a segment, both ends included.
inline std::vector<Point> Along(const Segment& s, int n) {
    // `n` must be at least 1, since the steps divide by it.
    std::vector<Point> out;
    if (s.kind == Segment::Kind::Line) {
        for (int i = 0; i <= n; ++i) {
            const double f = double(i) / n;
            out.push_back(
                {s.start.x + f * (s.end.x - s.start.x), s.start.y + f * (s.end.y - s.start.y)});
        }
        return out;
    }
    // The radius is taken from the start, so the last point meets `s.end` only as closely as the
    // two radii agree. WorstCentreMismatch measures that difference.
    const double r = Dist(s.start, s.centre);
    const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
    const double sweep = SweepOf(s);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        out.push_back({s.centre.x + r * std::cos(a), s.centre.y + r * std::sin(a)});
    }
    return out;
}

inline double DistToPolyline(Point p, const std::vector<Point>& line) {
    // Fewer than two points leave no piece to measure, and the result stays infinite.
    double best = INFINITY;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const Point a = line[i - 1], b = line[i];
        const double dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
        // `f` is where the foot of the perpendicular falls along the piece. For (0,0) to (10,0)
        // and the point (13,4) it is 1.3, clamped to 1, so the distance is 5, measured to the end.
        // A piece without length uses its start point.
        double f = dd > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / dd : 0;
        f = std::clamp(f, 0.0, 1.0);
        best = std::min(best, Dist(p, {a.x + f * dx, a.y + f * dy}));
    }
    return best;
}

// The exact distance from a point to a line or arc segment.
inline double DistToSegment(Point p, const Segment& s) {
    if (s.kind == Segment::Kind::Line) return DistToPolyline(p, {s.start, s.end});
    const double r = Dist(s.start, s.centre);
    const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
    const double sweep = SweepOf(s);
    double a = std::atan2(p.y - s.centre.y, p.x - s.centre.x) - a0;
    const double tau = 2 * std::numbers::pi;
    // the point's angle measured from the start in the arc's sense
    if (sweep > 0) {
        while (a < 0) a += tau;
        while (a >= tau) a -= tau;
    } else {
        while (a > 0) a -= tau;
        while (a <= -tau) a += tau;
    }
    // Inside the sweep the nearest arc point lies on the ray from the centre; outside it, one of
    // the ends is nearest. For the quarter from (10,0) counter-clockwise to (0,10) about the
    // origin, (3,4) gives 10 - 5 = 5, while (0,-5) lies at 270 degrees and gets the distance to
    // (10,0), about 11.18.
    if (std::abs(a) <= std::abs(sweep)) return std::abs(Dist(p, s.centre) - r);
    return std::min(Dist(p, s.start), Dist(p, s.end));
}

struct Box {
    // The box starts inside out, so the first Add sets all four sides.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void Add(Point p, double margin = 0) {
        x0 = std::min(x0, p.x - margin);
        y0 = std::min(y0, p.y - margin);
        x1 = std::max(x1, p.x + margin);
        y1 = std::max(y1, p.y + margin);
    }
    // Zero inside the box. Outside it, a lower bound on the distance to whatever the box encloses,
    // which is what lets TwoWayDeviation skip whole boxes.
    double Distance(Point p) const {
        return std::hypot(std::max({x0 - p.x, 0.0, p.x - x1}), std::max({y0 - p.y, 0.0, p.y - y1}));
    }
};

// The largest distance from either to the other, measured exactly: each of `samples` points
// of the curve to the nearest segment, and points along each segment to the nearest point of
// the curve (found on a polyline of the samples, then refined on the curve itself).
inline double TwoWayDeviation(const std::function<Point(double)>& at, double t0, double t1,
                              const std::vector<Segment>& chain, int samples = 4000) {
    std::vector<Box> boxes;
    for (const Segment& s : chain) {
        Box b;
        const double r = s.kind == Segment::Kind::Arc ? Dist(s.start, s.centre) : 0;
        // The sampled points alone would miss the bulge of an arc between them. A sixteenth of the
        // sweep rises r * (1 - cos(sweep / 32)) above its chord, about 0.048 for a half circle of
        // radius 10, so each point is padded by that much. The 1e-9 allows for rounding.
        for (const Point& q : Along(s, 16)) b.Add(q, r * (1 - std::cos(SweepOf(s) / 32)) + 1e-9);
        boxes.push_back(b);
    }
    std::vector<double> ts;
    std::vector<Point> curve;
    for (int i = 0; i <= samples; ++i) {
        ts.push_back(t0 + (t1 - t0) * i / samples);
        curve.push_back(at(ts.back()));
    }
    double worst = 0;
    for (const Point& p : curve) {
        double best = INFINITY;
        // A segment whose box is no nearer than the best so far cannot improve it. An empty chain
        // leaves `best` infinite, so the deviation is infinite too.
        for (std::size_t k = 0; k < chain.size(); ++k)
            if (boxes[k].Distance(p) < best) best = std::min(best, DistToSegment(p, chain[k]));
        worst = std::max(worst, best);
    }
    constexpr std::size_t kChunk = 32;
    std::vector<Box> chunks;
    for (std::size_t i = 0; i + 1 < curve.size(); i += kChunk) {
        Box b;
        // Neighbouring chunks share their boundary sample. The search below rebuilds the same
        // index range from the chunk's number, so the two loops must change together.
        for (std::size_t k = i; k <= std::min(i + kChunk, curve.size() - 1); ++k) b.Add(curve[k]);
        chunks.push_back(b);
    }
    for (const Segment& s : chain) {
        for (const Point& p : Along(s, 24)) {
            double best = INFINITY;
            std::size_t nearest = 0;
            for (std::size_t c = 0; c < chunks.size(); ++c) {
                if (chunks[c].Distance(p) >= best) continue;
                for (std::size_t i = c * kChunk; i <= std::min((c + 1) * kChunk, curve.size() - 1);
                     ++i)
                    if (Dist(p, curve[i]) < best) {
                        best = Dist(p, curve[i]);
                        nearest = i;
                    }
            }
            // Golden-section search for the nearest curve point about the nearest sample.
            double lo = ts[nearest == 0 ? 0 : nearest - 1];
            double hi = ts[std::min(nearest + 1, ts.size() - 1)];
            const double g = (std::sqrt(5.0) - 1) / 2;
            for (int it = 0; it < 60; ++it) {
                const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
                if (Dist(p, at(m1)) < Dist(p, at(m2))) {
                    hi = m2;
                } else {
                    lo = m1;
                }
            }
            // Taking the smaller value keeps the sample's distance if the search settles on a
            // worse point.
            best = std::min(best, Dist(p, at(0.5 * (lo + hi))));
            worst = std::max(worst, best);
        }
    }
    return worst;
}

// The unit direction of travel at a segment's start or end.
inline Point Direction(const Segment& s, bool at_end) {
    Point d;
    if (s.kind == Segment::Kind::Line) {
        d = {s.end.x - s.start.x, s.end.y - s.start.y};
    } else {
        const Point p = at_end ? s.end : s.start;
        const Point r{p.x - s.centre.x, p.y - s.centre.y};
        // The radius turned by a quarter turn. At (10,0) about the origin this points up for a
        // counter-clockwise arc and down for a clockwise one.
        d = s.ccw ? Point{-r.y, r.x} : Point{r.y, -r.x};
    }
    // The length must not be 0, so a line needs two distinct ends and an arc a radius.
    const double l = std::hypot(d.x, d.y);
    return {d.x / l, d.y / l};
}

// The largest turn (radians) at a join of the chain.
inline double WorstKink(const std::vector<Segment>& chain) {
    double worst = 0;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const Point a = Direction(chain[i - 1], true), b = Direction(chain[i], false);
        // Cross and dot product give the signed angle between the directions, and abs makes left
        // and right turns count alike. East followed by north gives pi / 2.
        worst = std::max(worst, std::abs(std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y)));
    }
    return worst;
}

// Ends are compared with ==, with no tolerance added here. A chain of one segment, or none,
// passes.
inline bool Chained(const std::vector<Segment>& chain) {
    for (std::size_t i = 1; i < chain.size(); ++i)
        if (!(chain[i - 1].end == chain[i].start)) return false;
    return true;
}

// An arc stores its start, end and centre, so its radius can be worked out twice. Radii of 10 and
// 10.001 give 0.001; lines are skipped.
inline double WorstCentreMismatch(const std::vector<Segment>& chain) {
    double worst = 0;
    for (const Segment& s : chain)
        if (s.kind == Segment::Kind::Arc)
            worst = std::max(worst, std::abs(Dist(s.centre, s.start) - Dist(s.centre, s.end)));
    return worst;
}

}  // namespace orvalia::cam::curves::testing
