#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "cam/curves/curve_checks.h"

namespace orvalia::cam::curves::testing {

// A deliberately plain biarc fit to measure the product's piece count against: split the
// parameter range in halves until the biarc over each half, checked densely, lies within the
// tolerance. Written apart from the product's fitter, sharing nothing with it.
struct ReferenceCurve {
    std::function<Point(double)> at;
    std::function<Point(double)> derivative;
};

namespace detail {

inline Point Normalised(Point v) {
    const double l = std::hypot(v.x, v.y);
    return {v.x / l, v.y / l};
}

// The circle through p tangent to `dir` there and through q, as a polyline of `n` steps.
inline std::vector<Point> TangentArc(Point p, Point dir, Point q, int n, bool reverse) {
    const Point normal{-dir.y, dir.x};
    const Point w{q.x - p.x, q.y - p.y};
    const double s = normal.x * w.x + normal.y * w.y;
    std::vector<Point> out;
    if (std::abs(s) < 1e-12) {
        for (int i = 0; i <= n; ++i) out.push_back({p.x + w.x * i / n, p.y + w.y * i / n});
    } else {
        const double r = (w.x * w.x + w.y * w.y) / (2 * s);
        const Point c{p.x + r * normal.x, p.y + r * normal.y};
        const double a0 = std::atan2(p.y - c.y, p.x - c.x);
        double a1 = std::atan2(q.y - c.y, q.x - c.x);
        // travel the way the tangent at p points
        const bool ccw = reverse ? r < 0 : r > 0;
        const double tau = 2 * std::numbers::pi;
        if (ccw) {
            while (a1 <= a0) a1 += tau;
        } else {
            while (a1 >= a0) a1 -= tau;
        }
        for (int i = 0; i <= n; ++i) {
            const double a = a0 + (a1 - a0) * i / n;
            out.push_back({c.x + std::abs(r) * std::cos(a), c.y + std::abs(r) * std::sin(a)});
        }
    }
    if (reverse) std::reverse(out.begin(), out.end());
    return out;
}

inline int Pieces(const ReferenceCurve& c, double t0, double t1, double tolerance, int depth) {
    const Point p0 = c.at(t0), p1 = c.at(t1);
    const Point d0 = Normalised(c.derivative(t0)), d1 = Normalised(c.derivative(t1));
    // Equal tangent legs: |(p1 - l d1) - (p0 + l d0)| = 2l.
    const Point v{p1.x - p0.x, p1.y - p0.y};
    const Point sum{d0.x + d1.x, d0.y + d1.y};
    const double a = 2 * (1 - (d0.x * d1.x + d0.y * d1.y));
    const double b = v.x * sum.x + v.y * sum.y, vv = v.x * v.x + v.y * v.y;
    double leg = a > 1e-12 ? (-b + std::sqrt(b * b + a * vv)) / a : vv / (2 * b);
    bool ok = std::isfinite(leg) && leg > 0 && depth < 40;
    if (ok) {
        const Point j{0.5 * (p0.x + leg * d0.x + p1.x - leg * d1.x),
                      0.5 * (p0.y + leg * d0.y + p1.y - leg * d1.y)};
        std::vector<Point> biarc = TangentArc(p0, d0, j, 64, false);
        const std::vector<Point> second = TangentArc(p1, {-d1.x, -d1.y}, j, 64, false);
        biarc.insert(biarc.end(), second.rbegin(), second.rend());
        std::vector<Point> curve;
        for (int i = 0; i <= 64; ++i) curve.push_back(c.at(t0 + (t1 - t0) * i / 64));
        for (const Point& p : curve) ok = ok && DistToPolyline(p, biarc) <= tolerance;
        for (const Point& p : biarc) ok = ok && DistToPolyline(p, curve) <= tolerance;
    }
    if (ok || depth >= 40) return 2;
    const double mid = 0.5 * (t0 + t1);
    return Pieces(c, t0, mid, tolerance, depth + 1) + Pieces(c, mid, t1, tolerance, depth + 1);
}

}  // namespace detail

// The number of arcs the plain bisection needs on [t0, t1], after the ranges split at `cuts`.
inline int ReferencePieces(const ReferenceCurve& c, std::vector<double> cuts, double tolerance) {
    int n = 0;
    for (std::size_t i = 1; i < cuts.size(); ++i)
        n += detail::Pieces(c, cuts[i - 1], cuts[i], tolerance, 0);
    return n;
}

}  // namespace orvalia::cam::curves::testing
