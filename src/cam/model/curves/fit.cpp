#include "cam/model/curves/fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/failure.h"

namespace orvalia::cam::curves {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Pieces of one circle or one line closer than this (mm) are joined: far below the program's
// 0.001 mm, so joining moves nothing that the machine would see.
constexpr double kSame = 1e-7;
// A joined arc stays clear of a full turn, so that its rounded ends never meet.
constexpr double kMaxJoinedSweep = 1.5 * kPi;
// Samples of the curve per fitted piece, and more for each knot span it crosses: the error of a
// biarc over a piece has two or three lobes, and the fitted pieces span a fraction of a knot
// span; the tests measure the true distance densely and hold it within the tolerance.
// Between samples the error can rise a little above the largest one seen: the fit aims this
// much below the tolerance.
constexpr double kSampledShare = 0.98;
constexpr int kSamples = 10;
constexpr int kSamplesPerSpan = 3;
// A piece narrower than this part of its smooth run is cut as a line: only a cusp (a tangent
// that reverses in place) drives the fit so far, and there a line is the curve.
constexpr double kMinWidth = 1e-7;
// A curve more than this many tolerances across is not fitted. About there, a piece that turns
// too little to be cut as an arc (kStraightTurn) strays from the curve by more than the
// tolerance, however short: the fit would then try all ten million of a run's narrowest pieces
// one by one, minutes of work for a program that no machine could cut. At the default
// tolerance (0.002 mm) it is 20 km.
constexpr double kLargestInTolerances = 1e10;

// Fails for a curve whose points lie in a box wider or higher than kLargestInTolerances.
void CheckSize(const FitOptions& options, double width, double height) {
    const double most = options.tolerance * kLargestInTolerances;
    if (width > most || height > most || std::isnan(width) || std::isnan(height)) {
        throw Failure(options.what + ": the curve is " + Shown(std::max(width, height)) +
                      " mm across, too large to fit within " + Shown(options.tolerance) + " mm");
    }
}

Point Unit(Point v) {
    const double l = Length(v);
    return l > 0 ? (1 / l) * v : Point{0, 0};
}

// An arc turning less than this (radians) between its tangent and its chord is cut as a
// line: the direction then changes by less than 0.001 mm over 100 mm, nothing a machine
// follows, and the arc's centre would lie kilometres away.
constexpr double kStraightTurn = 1e-5;

bool Straight(double s, double ww) {
    return std::abs(s) <= kStraightTurn * ww;
}

// One arc or line from `a` with tangent `ta` to `b`.
Segment ArcFrom(Point a, Point ta, Point b) {
    const Point w = b - a;
    const double s = Dot(Perp(ta), w);
    const double ww = Dot(w, w);
    // s / |w| is the sine of the turn between tangent and chord.
    if (ww == 0 || Straight(s, std::sqrt(ww))) return Segment::MakeLine(a, b);
    const double r = ww / (2 * s);
    return Segment::MakeArc(a, b, a + r * Perp(ta), s > 0);
}

// One arc or line to `b` arriving with tangent `tb`, from `a`.
Segment ArcTo(Point a, Point b, Point tb) {
    const Point w = a - b;
    const double s = Dot(Perp(tb), w);
    const double ww = Dot(w, w);
    if (ww == 0 || Straight(s, std::sqrt(ww))) return Segment::MakeLine(a, b);
    const double r = ww / (2 * s);
    return Segment::MakeArc(a, b, b + r * Perp(tb), s > 0);
}

double SignedSweep(const Segment& s) {
    const Point a = s.start - s.centre, b = s.end - s.centre;
    double sweep = std::atan2(Cross(a, b), Dot(a, b));
    if (s.ccw && sweep <= 0) sweep += 2 * kPi;
    if (!s.ccw && sweep >= 0) sweep -= 2 * kPi;
    return sweep;
}

double SquaredDistanceToLine(Point p, Point a, Point b) {
    const Point d = b - a;
    const double dd = Dot(d, d);
    const double s = dd > 0 ? std::clamp(Dot(p - a, d) / dd, 0.0, 1.0) : 0;
    const Point q = p - (a + s * d);
    return Dot(q, q);
}

double DistanceToLine(Point p, Point a, Point b) {
    return std::sqrt(SquaredDistanceToLine(p, a, b));
}

// The distance of points to one line or arc, with what the arc's test needs found once.
class Nearness {
  public:
    explicit Nearness(const Segment& s)
        : s_(s),
          a_(s.start - s.centre),
          b_(s.end - s.centre),
          sense_(s.ccw ? 1 : -1),
          short_arc_(sense_ * Cross(a_, b_) >= 0),
          radius_(Length(a_)) {}

    double Distance(Point p) const {
        if (s_.kind == Segment::Kind::Line) return DistanceToLine(p, s_.start, s_.end);
        const Point q = p - s_.centre;
        const double c1 = sense_ * Cross(a_, q), c2 = sense_ * Cross(q, b_);
        const bool inside = short_arc_ ? (c1 >= 0 && c2 >= 0) : (c1 >= 0 || c2 >= 0);
        if (inside) return std::abs(Length(q) - radius_);
        return std::sqrt(std::min(SquaredLength(p - s_.start), SquaredLength(p - s_.end)));
    }

  private:
    static double SquaredLength(Point v) { return Dot(v, v); }
    const Segment& s_;
    Point a_, b_;
    double sense_;
    bool short_arc_;
    double radius_;
};

// The middle of a line, or of an arc of at most half a turn (as the biarcs' are).
Point ArcMiddle(const Segment& s) {
    if (s.kind == Segment::Kind::Line) return 0.5 * (s.start + s.end);
    const Point a = s.start - s.centre, b = s.end - s.centre;
    const Point sum = a + b;
    const double r = Length(a), l = Length(sum);
    // Half a turn: the middle lies a quarter turn on from the start.
    if (l <= 1e-12 * r) return s.centre + (s.ccw ? Perp(a) : -1.0 * Perp(a));
    return s.centre + (r / l) * sum;
}

struct Biarc {
    Segment first, second;
    bool two = false;
};

// The biarc from a (tangent ta) to b (tangent tb) whose two tangent legs are of equal length;
// false when none exists (the tangents turn away from the chord).
bool MakeBiarc(Point a, Point ta, Point b, Point tb, Biarc& out) {
    const Point v = b - a;
    const double vv = Dot(v, v);
    if (vv == 0) return false;
    const Point t = ta + tb;
    const double vt = Dot(v, t);
    const double denominator = 2 * (1 - Dot(ta, tb));
    double d;
    if (denominator <= 1e-12) {
        // Parallel tangents: the legs meet the chord's middle.
        const double along = Dot(v, tb);
        if (along <= 0) return false;
        d = vv / (4 * along);
    } else {
        d = (-vt + std::sqrt(vt * vt + denominator * vv)) / denominator;
    }
    if (!(d > 0) || !std::isfinite(d)) return false;
    const Point junction = 0.5 * ((a + d * ta) + (b - d * tb));
    // An arc turns twice the angle between its chord and its end tangents: it stays within
    // half a turn while the chord leans forward of both.
    if (Dot(ta, junction - a) < 0 || Dot(tb, b - junction) < 0) return false;
    out.first = ArcFrom(a, ta, junction);
    out.second = ArcTo(junction, b, tb);
    out.two = true;
    return true;
}

// On the curve's own type, so that the samples' evaluation is inlined into the error loop.
template <class CurveType>
class Fitter {
  public:
    Fitter(const CurveType& curve, const FitOptions& options, std::vector<Segment>& out)
        : curve_(curve), options_(options), out_(out), first_(out.size()) {}

    std::size_t Run() {
        const auto& breaks = curve_.Breaks();
        std::size_t from = 0;
        for (std::size_t i = 1; i < breaks.size(); ++i) {
            if (i + 1 == breaks.size() || breaks[i].corner) {
                FitRun(from, i);
                from = i;
            }
        }
        return out_.size() - first_;
    }

  private:
    Point Tangent(double t, bool left, Point point, Point derivative, double width) const {
        Point unit = Unit(derivative);
        if (Length(derivative) > 1e-300 && std::isfinite(unit.x)) return unit;
        // Where the derivative vanishes, the direction of travel from a nearby point.
        const double h = width * 1e-6;
        Point q, dq;
        curve_.Eval(left ? t - h : t + h, left, q, dq);
        return left ? Unit(point - q) : Unit(q - point);
    }

    void Emit(const Segment& s) {
        if (s.start == s.end) return;
        if (out_.size() > first_) {
            Segment& last = out_.back();
            if (Joinable(last, s)) {
                last.end = s.end;
                return;
            }
            // A jump at a break of the curve (a knot that the curve leaves at a gap) is bridged.
            if (!(last.end == s.start)) Push(Segment::MakeLine(last.end, s.start));
        }
        Push(s);
    }

    void Push(const Segment& s) {
        if (out_.size() - first_ >= options_.max_pieces) {
            if (!options_.beyond.empty()) throw Failure(options_.beyond);
            throw Failure(options_.what + ": fitting arcs within " + Shown(options_.tolerance) +
                          " mm needs more than " + std::to_string(options_.max_pieces) +
                          " segments (--max-segments)");
        }
        out_.push_back(s);
    }

    static bool Joinable(const Segment& a, const Segment& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Segment::Kind::Line) {
            const Point da = a.end - a.start, db = b.end - b.start;
            return Dot(da, db) > 0 && DistanceToLine(a.end, a.start, b.end) <= kSame;
        }
        if (a.ccw != b.ccw || Distance(a.centre, b.centre) > kSame) return false;
        const double ra = Distance(a.start, a.centre), rb = Distance(b.end, b.centre);
        if (std::abs(ra - rb) > kSame) return false;
        const Segment joined = Segment::MakeArc(a.start, b.end, a.centre, a.ccw);
        const double sweep = std::abs(SignedSweep(a)) + std::abs(SignedSweep(b));
        return sweep <= kMaxJoinedSweep && std::abs(std::abs(SignedSweep(joined)) - sweep) <= 1e-9;
    }

    // The largest distance between the biarc and the curve on [t0, t1], both ways, from
    // samples; infinity if there is no biarc. Only the maximum counts: a distance that cannot
    // raise it is not finished.
    double Error(double t0, double t1, const Biarc& biarc, std::size_t spans) {
        const int n = kSamples + kSamplesPerSpan * static_cast<int>(spans);
        const Nearness first(biarc.first), second(biarc.second);
        // Written by index into room kept from earlier pieces: the loop then keeps its values
        // in registers instead of reloading them past every store.
        if (samples_.size() < static_cast<std::size_t>(n) + 1) samples_.resize(n + 1);
        Point* const samples = samples_.data();
        samples[0] = biarc.first.start;
        const double far = options_.tolerance * 8;
        double error = 0;
        for (int i = 1; i < n; ++i) {
            const double t = t0 + (t1 - t0) * i / n;
            const Point p = curve_.At(t);
            samples[i] = p;
            // The arc on the sample's side first: the other only matters if this one is farther
            // than the largest error so far.
            const Nearness& likely = 2 * i < n ? first : second;
            const Nearness& other = 2 * i < n ? second : first;
            double e = likely.Distance(p);
            if (e > error) e = std::min(e, other.Distance(p));
            error = std::max(error, e);
            if (error > far) return error;  // far off: no need to look on
        }
        samples[n] = biarc.second.end;
        // The other way: where the biarc is farthest from its chords, it must be near the curve.
        // Each point is looked for from the chord it most likely lies at, outwards, until a chord
        // is nearer than the error so far.
        const Point probes[] = {ArcMiddle(biarc.first), biarc.first.end, ArcMiddle(biarc.second)};
        const auto chords = static_cast<std::size_t>(n);
        for (int k = 0; k < 3; ++k) {
            const Point q = probes[k];
            const double enough = error * error;
            double nearest = kInfinity;
            const std::size_t start = std::min(chords - 1, chords * (k + 1) / 4);
            for (std::size_t d = 0; nearest > enough; ++d) {
                bool any = false;
                if (start + d < chords) {
                    any = true;
                    nearest = std::min(nearest, SquaredDistanceToLine(q, samples[start + d],
                                                                      samples[start + d + 1]));
                }
                if (d > 0 && d <= start) {
                    any = true;
                    nearest = std::min(nearest, SquaredDistanceToLine(q, samples[start - d],
                                                                      samples[start - d + 1]));
                }
                if (!any) break;
            }
            error = std::max(error, std::sqrt(nearest));
        }
        return error;
    }

    void FitRun(std::size_t from, std::size_t to) {
        const auto& breaks = curve_.Breaks();
        const double a = breaks[from].t, b = breaks[to].t;
        const double run = b - a;
        if (!(run > 0)) return;
        const double min_width = run * kMinWidth;
        double t = a;
        Point p0, d0;
        curve_.Eval(t, false, p0, d0);
        Point t0 = Tangent(t, false, p0, d0, run);
        // Start with one knot span: a piece rarely fits across more before it is tried.
        double width = run / static_cast<double>(to - from);
        std::size_t span_index = from;  // breaks[span_index].t <= t
        while (t < b) {
            double t1 = t + width;
            if (t1 >= b - run * 1e-12) t1 = b;
            Point p1, d1;
            curve_.Eval(t1, true, p1, d1);
            while (span_index + 1 < to && breaks[span_index + 1].t <= t) ++span_index;
            std::size_t crossed = 0;
            for (std::size_t k = span_index + 1; k < to && breaks[k].t < t1; ++k) ++crossed;
            const Point tan1 = Tangent(t1, true, p1, d1, run);
            Biarc biarc;
            // Without a biarc (the tangents turn away, or the curve stands still) the chord
            // may still be the curve: a straight or a motionless stretch.
            if (!MakeBiarc(p0, t0, p1, tan1, biarc))
                biarc = {Segment::MakeLine(p0, p1), Segment::MakeLine(p1, p1), true};
            const double error = Error(t, t1, biarc, crossed + 1);
            const double target = options_.tolerance * kSampledShare;
            if (error <= target || t1 - t <= min_width) {
                if (error <= target) {
                    Emit(biarc.first);
                    Emit(biarc.second);
                } else {
                    Emit(Segment::MakeLine(p0, p1));
                }
                const double used = t1 - t;
                t = t1;
                p0 = p1;
                Point pr, dr;
                curve_.Eval(t, false, pr, dr);
                t0 = t < b ? Tangent(t, false, pr, dr, run) : tan1;
                // Biarc error grows with the cube of the piece's length.
                // Past a line forced at the smallest width, the search starts afresh.
                const double grow = error > target ? 4
                                    : error > 0    ? 0.9 * std::cbrt(target / error)
                                                   : 4;
                width = used * std::clamp(grow, 0.7, 4.0);
            } else {
                const double shrink = std::isfinite(error) ? 0.9 * std::cbrt(target / error) : 0.5;
                width = std::max((t1 - t) * std::clamp(shrink, 0.1, 0.8), min_width);
            }
        }
    }

    const CurveType& curve_;
    const FitOptions& options_;
    std::vector<Segment>& out_;
    std::size_t first_;
    std::vector<Point> samples_;
};

}  // namespace

NurbsCurve::NurbsCurve(const Nurbs& nurbs) : evaluator_(nurbs) {
    const int p = nurbs.degree;
    const std::size_t count = nurbs.control.size();
    // The distinct knots of the domain; a knot repeated `degree` times or more leaves the
    // tangent free to turn there. The knots are sorted: equal ones stand together.
    const auto& knots = nurbs.knots;
    for (std::size_t i = p; i <= count; ++i) {
        const double u = knots[i];
        if (!breaks_.empty() && breaks_.back().t == u) continue;
        const auto [first, last] = std::equal_range(knots.begin(), knots.end(), u);
        breaks_.push_back({u, last - first >= p});
    }
}

EllipseCurve::EllipseCurve(const EllipticArc& arc) : arc_(arc) {
    // Breaks at quarter turns: a fitted piece rarely spans more of an ellipse.
    breaks_.push_back({arc.start, true});
    for (double t = arc.start + kPi / 2; t < arc.end - 1e-9; t += kPi / 2)
        breaks_.push_back({t, false});
    breaks_.push_back({arc.end, true});
}

void EllipseCurve::Eval(double t, bool, Point& point, Point& derivative) const {
    point = arc_.At(t);
    derivative = arc_.Derivative(t);
}

Point EllipseCurve::At(double t) const {
    return arc_.At(t);
}

std::size_t FitArcs(const Curve& curve, const FitOptions& options, std::vector<Segment>& out) {
    return Fitter<Curve>(curve, options, out).Run();
}

std::size_t FitEllipse(const EllipticArc& arc, const FitOptions& options,
                       std::vector<Segment>& out) {
    const std::size_t first = out.size();
    if (!(arc.end > arc.start)) return 0;
    // A block scale near the largest double can carry a finite curve out of range.
    for (const double v : {arc.centre.x, arc.centre.y, arc.u.x, arc.u.y, arc.v.x, arc.v.y})
        if (!std::isfinite(v)) throw Failure(options.what + ": the curve is out of range");
    auto push = [&](const Segment& s) {
        if (out.size() - first >= options.max_pieces && !options.beyond.empty())
            throw Failure(options.beyond);
        if (out.size() - first >= options.max_pieces)
            throw Failure(options.what + ": more than " + std::to_string(options.max_pieces) +
                          " segments (--max-segments)");
        out.push_back(s);
    };
    if (IsFlat(arc)) {
        // Seen edge-on: back and forth along one line, turning where the projection of the
        // point on that line is extreme.
        const Point dir = Unit(Length(arc.u) >= Length(arc.v) ? arc.u : arc.v);
        const double t_extreme = std::atan2(Dot(arc.v, dir), Dot(arc.u, dir));
        std::vector<double> ts{arc.start};
        for (int k = -4; k <= 8; ++k) {
            const double t = t_extreme + k * kPi;
            if (t > arc.start && t < arc.end) ts.push_back(t);
        }
        ts.push_back(arc.end);
        std::sort(ts.begin(), ts.end());
        for (std::size_t i = 1; i < ts.size(); ++i) {
            const Point a = arc.At(ts[i - 1]), b = arc.At(ts[i]);
            if (!(a == b)) push(Segment::MakeLine(out.size() > first ? out.back().end : a, b));
        }
        return out.size() - first;
    }
    // Circular within far less than the program's rounding: cut as the circle's own arcs.
    if (IsCircular(arc, kSame)) {
        const bool ccw = Cross(arc.u, arc.v) > 0;
        const double sweep = arc.end - arc.start;
        const int pieces = sweep > kMaxJoinedSweep ? 2 : 1;
        Point a = arc.At(arc.start);
        const Point start = a;
        for (int i = 1; i <= pieces; ++i) {
            const Point b =
                i == pieces && arc.Full() ? start : arc.At(arc.start + sweep * i / pieces);
            push(Segment::MakeArc(a, b, arc.centre, ccw));
            a = b;
        }
        return out.size() - first;
    }
    // The ellipse lies within its semi-axes' lengths of its centre, in either direction.
    const double reach = 2 * (Length(arc.u) + Length(arc.v));
    CheckSize(options, reach, reach);
    const EllipseCurve curve(arc);
    const std::size_t n = Fitter<EllipseCurve>(curve, options, out).Run();
    // A full ellipse ends exactly where it began.
    if (arc.Full() && n > 0) out.back().end = out[first].start;
    return n;
}

std::size_t FitNurbs(const Nurbs& nurbs, const FitOptions& options, std::vector<Segment>& out) {
    // The curve lies within its control points' box.
    if (!nurbs.control.empty()) {
        Point low = nurbs.control.front(), high = low;
        for (const Point& c : nurbs.control) {
            low = {std::min(low.x, c.x), std::min(low.y, c.y)};
            high = {std::max(high.x, c.x), std::max(high.y, c.y)};
        }
        CheckSize(options, high.x - low.x, high.y - low.y);
    }
    const NurbsCurve curve(nurbs);
    return Fitter<NurbsCurve>(curve, options, out).Run();
}

}  // namespace orvalia::cam::curves
