/*
 * Builds synthetic drawings as vectors of Path and measures the rapid travel of a tour over such
 * paths, found by plain local search. The generators take their numbers from one seeded Random, so
 * count and seed fix the whole drawing, and adding or reordering a draw changes what follows it.
 * RefContours turns paths into contours with sampled entries, ReferenceTour orders them, and
 * ReferenceRapid runs both. Inside the tour, order_ and choice_ are the shared state: the
 * improvement steps edit them in place, and In and Out translate them into points.
 */
#pragma once

// Drawings made in memory for the planning tests and the benchmark, and a reference tour with
// its own code: nearest neighbour, then 2-opt and or-opt to the end, with the entry of every
// closed contour chosen, without holes first and without a budget.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cam/model/path.h"

namespace orvalia::cam::fixtures {

inline double Dist(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

inline Path Piece(Segment s, std::string layer = "0") {
    return Path{{s}, std::move(layer), false};
}

// The modulo joins the last corner back to the first, so callers must not repeat the first corner,
// which would add a line of zero length.
inline Path Polygon(const std::vector<Point>& corners, std::string layer = "0") {
    Path p{{}, std::move(layer), true};
    for (std::size_t i = 0; i < corners.size(); ++i)
        p.segments.push_back(Segment::MakeLine(corners[i], corners[(i + 1) % corners.size()]));
    return p;
}

inline Path Rectangle(double x0, double y0, double x1, double y1, std::string layer = "0") {
    return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, std::move(layer));
}

// A full circle as two half arcs, counter-clockwise from its rightmost point.
inline Path Circle(Point c, double r, std::string layer = "0") {
    const Point a{c.x + r, c.y}, b{c.x - r, c.y};
    return Path{
        {Segment::MakeArc(a, b, c, true), Segment::MakeArc(b, a, c, true)}, std::move(layer), true};
}

// Deterministic on every platform: the engine's raw output, scaled by hand.
class Random {
  public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    double Uniform(double lo, double hi) {
        // Dividing a 32-bit output by 2^32 gives a fraction from 0 up to but not including 1: an
        // output of 2147483648 gives 0.5, so Uniform(-5, 5) returns 0. The standard fixes the
        // engine's output but not that of its distributions, hence the hand scaling.
        return lo + (hi - lo) * (static_cast<double>(engine_()) / 4294967296.0);
    }
    // n must not be zero, as it is the divisor.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
    template <class T>
    void Shuffle(std::vector<T>& v) {
        // Fisher-Yates from the back: each step swaps the last unsettled element with one at or
        // before it. Vectors of zero or one element use no draw.
        for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[Below(i)]);
    }

  private:
    std::mt19937 engine_;
};

// Keeps the shape and reverses the travel: a counter-clockwise arc from A to B becomes a clockwise
// one from B to A. Swapping the ends without turning ccw would select the other part of the
// circle.
inline Path ReversedPiece(Path p) {
    std::reverse(p.segments.begin(), p.segments.end());
    for (Segment& s : p.segments) {
        std::swap(s.start, s.end);
        s.ccw = !s.ccw;
    }
    return p;
}

// A plate: its outline and `holes` round holes on a jittered grid, in random order.
inline std::vector<Path> Plate(std::size_t holes, std::uint32_t seed) {
    Random random(seed);
    std::vector<Path> paths;
    // The factor makes the grid wider than tall: 100 holes give ceil(12.65) = 13 columns and 8
    // rows. There must be at least one hole, because columns is a divisor below.
    const auto columns = static_cast<std::size_t>(std::ceil(std::sqrt(holes * 1.6)));
    for (std::size_t k = 0; k < holes; ++k) {
        // Centres lie 30 apart with a jitter of at most 5 each way, so neighbours stay at least 20
        // apart; with radii up to 6 the holes cannot touch each other or the outline.
        const double x = 20 + 30.0 * static_cast<double>(k % columns) + random.Uniform(-5, 5);
        const double y = 20 + 30.0 * static_cast<double>(k / columns) + random.Uniform(-5, 5);
        paths.push_back(Circle({x, y}, random.Uniform(2, 6)));
    }
    const double width = 40 + 30.0 * static_cast<double>(columns);
    // Adding columns - 1 before the integer division rounds up, so a partly filled last row still
    // gets its height.
    const double height = 40 + 30.0 * static_cast<double>((holes + columns - 1) / columns);
    paths.push_back(Rectangle(0, 0, width, height));
    random.Shuffle(paths);
    return paths;
}

// One part of a nest: a rounded rectangle of separate lines and arcs and three holes of two
// separate half arcs each, every piece possibly reversed.
inline void Part(std::vector<Path>& out, Point at, double w, double h, Random& random) {
    // Corner radius; w and h must exceed twice this for the straight sides to have a length.
    const double r = 4;
    const Point c0{at.x + r, at.y + r}, c1{at.x + w - r, at.y + r}, c2{at.x + w - r, at.y + h - r},
        c3{at.x + r, at.y + h - r};
    // Listed counter-clockwise from the bottom side. Each piece ends on the same coordinate
    // expressions the next one starts with, so the ends meet exactly before any reversal.
    std::vector<Path> pieces{
        Piece(Segment::MakeLine({c0.x, at.y}, {c1.x, at.y})),
        Piece(Segment::MakeArc({c1.x, at.y}, {at.x + w, c1.y}, c1, true)),
        Piece(Segment::MakeLine({at.x + w, c1.y}, {at.x + w, c2.y})),
        Piece(Segment::MakeArc({at.x + w, c2.y}, {c2.x, at.y + h}, c2, true)),
        Piece(Segment::MakeLine({c2.x, at.y + h}, {c3.x, at.y + h})),
        Piece(Segment::MakeArc({c3.x, at.y + h}, {at.x, c3.y}, c3, true)),
        Piece(Segment::MakeLine({at.x, c3.y}, {at.x, c0.y})),
        Piece(Segment::MakeArc({at.x, c0.y}, {c0.x, at.y}, c0, true)),
    };
    for (int k = 0; k < 3; ++k) {
        const Point c{at.x + w * (k + 1) / 4.0, at.y + h / 2 + random.Uniform(-h / 6, h / 6)};
        // Centres are w / 4 apart and two radii add up to at most w / 5, so the holes stay
        // separate. The lower bound of 1.5 needs w of at least 15 and h of at least 7.5.
        const double hr = random.Uniform(1.5, std::min(w / 10, h / 5));
        const Point a{c.x + hr, c.y}, b{c.x - hr, c.y};
        pieces.push_back(Piece(Segment::MakeArc(a, b, c, true)));
        pieces.push_back(Piece(Segment::MakeArc(b, a, c, true)));
    }
    // Uses one draw per piece, whether or not it is reversed.
    for (Path& p : pieces) out.push_back(random.Below(2) ? ReversedPiece(std::move(p)) : p);
}

inline std::vector<Path> Nest(std::size_t parts, std::uint32_t seed) {
    Random random(seed);
    std::vector<Path> pieces;
    // The cells are 80 by 60 while parts reach at most 70 by 45, so parts never overlap. Zero
    // parts skip the loop and give an empty nest.
    const auto columns = static_cast<std::size_t>(std::ceil(std::sqrt(parts)));
    for (std::size_t k = 0; k < parts; ++k) {
        const double w = random.Uniform(40, 70), h = random.Uniform(25, 45);
        Part(pieces,
             {10 + 80.0 * static_cast<double>(k % columns),
              10 + 60.0 * static_cast<double>(k / columns)},
             w, h, random);
    }
    random.Shuffle(pieces);
    return pieces;
}

inline std::vector<Path> Lines(std::size_t count, std::uint32_t seed) {
    Random random(seed);
    std::vector<Path> lines;
    for (std::size_t k = 0; k < count; ++k) {
        // Braced initialisation evaluates left to right, so x is drawn before y on every compiler;
        // function arguments would not guarantee that order.
        const Point a{random.Uniform(0, 500), random.Uniform(0, 300)};
        const double angle = random.Uniform(0, 2 * std::numbers::pi),
                     length = random.Uniform(1, 20);
        lines.push_back(Piece(Segment::MakeLine(
            a, {a.x + length * std::cos(angle), a.y + length * std::sin(angle)})));
    }
    return lines;
}

// --- The reference tour ------------------------------------------------------------------------

// A contour as the reference sees it: open (two ends) or closed (entered anywhere on it).
struct RefContour {
    bool closed = false;
    Point a, b;                 // open: its ends
    std::vector<Point> points;  // closed: candidate entries, dense along every segment
};

// samplesPerSegment must be positive when there are closed paths, since the tour reads an entry of
// each closed contour.
inline std::vector<RefContour> RefContours(const std::vector<Path>& paths,
                                           int samplesPerSegment = 32) {
    std::vector<RefContour> out;
    for (const Path& p : paths) {
        // A path without segments has no ends to read. Skipping it shifts the later indices, so a
        // contour's index equals its path's index only when no earlier path is empty.
        if (p.segments.empty()) continue;
        RefContour c;
        c.closed = p.closed;
        c.a = p.segments.front().start;
        c.b = p.segments.back().end;
        if (c.closed) {
            for (const Segment& s : p.segments) {
                // The segment's end is left out because the next segment starts there; a circle of
                // two arcs gets 64 entries at the default.
                for (int k = 0; k < samplesPerSegment; ++k) {
                    const double t = static_cast<double>(k) / samplesPerSegment;
                    if (s.kind == Segment::Kind::Line) {
                        c.points.push_back({s.start.x + (s.end.x - s.start.x) * t,
                                            s.start.y + (s.end.y - s.start.y) * t});
                    } else {
                        const double r = Dist(s.centre, s.start);
                        const double a0 =
                            std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
                        const double a1 = std::atan2(s.end.y - s.centre.y, s.end.x - s.centre.x);
                        // The sweep is measured in the direction of travel and made positive. A
                        // counter-clockwise arc from 135 to -135 degrees gives -270, then 90 after
                        // adding a turn; equal start and end angles give a full turn.
                        double sweep = s.ccw ? a1 - a0 : a0 - a1;
                        while (sweep <= 0) sweep += 2 * std::numbers::pi;
                        const double a = a0 + (s.ccw ? sweep : -sweep) * t;
                        c.points.push_back(
                            {s.centre.x + r * std::cos(a), s.centre.y + r * std::sin(a)});
                    }
                }
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

// The tour: an order, and per position the entry index (closed: into points) or the
// direction (open: 0 from a, 1 from b).
class ReferenceTour {
  public:
    ReferenceTour(std::vector<RefContour> contours, Point start)
        : c_(std::move(contours)), start_(start), choice_(c_.size(), 0) {}

    // Call this once per object: NearestNeighbour appends to order_, so a second run would list
    // every contour twice.
    double Run() {
        NearestNeighbour();
        for (int round = 0; round < 100; ++round) {
            bool better = TwoOpt();
            // The step stands before the || so that it runs even when an earlier step has already
            // improved the tour.
            better = OrOpt() || better;
            better = Entries() || better;
            if (!better) break;
        }
        return Length();
    }

    // The contours in the order the tour cuts them.
    const std::vector<std::size_t>& Order() const { return order_; }

    // Counts only the moves between contours, not the cutting, and no return to the start.
    double Length() const {
        double sum = 0;
        Point at = start_;
        for (std::size_t c : order_) sum += Dist(at, In(c)), at = Out(c);
        return sum;
    }

  private:
    Point In(std::size_t c) const {
        const RefContour& k = c_[c];
        return k.closed ? k.points[choice_[c]] : (choice_[c] ? k.b : k.a);
    }
    // A closed contour is left where it was entered; an open one is left at its other end.
    Point Out(std::size_t c) const {
        const RefContour& k = c_[c];
        return k.closed ? k.points[choice_[c]] : (choice_[c] ? k.a : k.b);
    }
    Point Before(std::size_t i) const { return i == 0 ? start_ : Out(order_[i - 1]); }

    // Greedy start: from the current point, takes the nearest entry or end among all contours not
    // yet visited. On a tie the first one found stays.
    void NearestNeighbour() {
        std::vector<bool> done(c_.size(), false);
        Point at = start_;
        for (std::size_t step = 0; step < c_.size(); ++step) {
            double best = std::numeric_limits<double>::infinity();
            std::size_t pick = 0, pickChoice = 0;
            for (std::size_t c = 0; c < c_.size(); ++c) {
                if (done[c]) continue;
                if (c_[c].closed) {
                    for (std::size_t k = 0; k < c_[c].points.size(); ++k) {
                        const double d = Dist(at, c_[c].points[k]);
                        if (d < best) best = d, pick = c, pickChoice = k;
                    }
                } else {
                    for (std::size_t k = 0; k < 2; ++k) {
                        const double d = Dist(at, k ? c_[c].b : c_[c].a);
                        if (d < best) best = d, pick = c, pickChoice = k;
                    }
                }
            }
            done[pick] = true;
            choice_[pick] = pickChoice;
            order_.push_back(pick);
            at = Out(pick);
        }
    }

    void Flip(std::size_t c) {
        // A closed contour's choice is an index into its points, and reversing its travel leaves
        // its entry and exit the same, so it must stay untouched.
        if (!c_[c].closed) choice_[c] ^= 1;
    }

    // Reversing positions l to r changes only the link into the run and the link out of it; the
    // links inside are travelled backwards at the same length. With l == r this turns a single
    // open contour: from 0, one with ends at 10 and 2 entered at 10 costs 10, turned it costs 2.
    bool TwoOpt() {
        bool any = false;
        const std::size_t n = order_.size();
        for (bool better = true; better;) {
            better = false;
            for (std::size_t l = 0; l < n; ++l) {
                for (std::size_t r = l; r < n; ++r) {
                    const Point p = Before(l);
                    double before = Dist(p, In(order_[l])), after = Dist(p, Out(order_[r]));
                    // The tour is open, so a run reaching its end has no link out.
                    if (r + 1 < n) {
                        before += Dist(Out(order_[r]), In(order_[r + 1]));
                        after += Dist(In(order_[l]), In(order_[r + 1]));
                    }
                    // The margin keeps rounding noise from counting as an improvement and
                    // repeating the search without end.
                    if (after < before - 1e-9) {
                        std::reverse(order_.begin() + l, order_.begin() + r + 1);
                        // Order and directions must change together, or the inner links would no
                        // longer keep their lengths.
                        for (std::size_t k = l; k <= r; ++k) Flip(order_[k]);
                        better = any = true;
                    }
                }
            }
        }
        return any;
    }

    // Moves blocks of one to three neighbouring contours to another gap, either way round. A block
    // must be shorter than the tour, so that something remains to place it against.
    bool OrOpt() {
        bool any = false;
        const std::size_t n = order_.size();
        for (bool better = true; better;) {
            better = false;
            for (std::size_t len = 1; len <= 3 && len < n; ++len) {
                for (std::size_t s = 0; s + len <= n; ++s) {
                    const std::size_t first = order_[s], last = order_[s + len - 1];
                    const Point p = Before(s);
                    const bool hasNext = s + len < n;
                    const Point next = hasNext ? In(order_[s + len]) : Point{};
                    // What removal saves: both links of the block, less the link that closes the
                    // gap. On a line from 0 with closed contours at 10 and then 1, taking out the
                    // first saves 10 + 9 - 1 = 18; putting it last costs 9, a net gain of 9.
                    const double gain =
                        Dist(p, In(first)) + (hasNext ? Dist(Out(last), next) - Dist(p, next) : 0);
                    // The tour without the block, and the gap g before its element g.
                    auto without = [&](std::size_t k) {
                        // With five contours, s = 1 and len = 2, index 1 here is the element at
                        // position 3 of order_.
                        return k < s ? order_[k] : order_[k + len];
                    };
                    double best = -1e-9;
                    std::size_t bestGap = 0;
                    int bestFlip = 0;
                    for (std::size_t g = 0; g + len <= n; ++g) {
                        const Point before = g == 0 ? start_ : Out(without(g - 1));
                        const bool hasAfter = g + len < n;
                        const Point after = hasAfter ? In(without(g)) : Point{};
                        for (int flip = 0; flip < 2; ++flip) {
                            // The same gap unflipped is the present tour; flipped in place is a
                            // real candidate.
                            if (g == s && !flip) continue;
                            const Point in = flip ? Out(last) : In(first);
                            const Point out = flip ? In(first) : Out(last);
                            const double cost =
                                Dist(before, in) +
                                (hasAfter ? Dist(out, after) - Dist(before, after) : 0);
                            if (gain - cost > best + 1e-9)
                                best = gain - cost, bestGap = g, bestFlip = flip;
                        }
                    }
                    if (best <= 0) continue;
                    // Copied out first, as the erase destroys the block. bestGap counts positions
                    // in the tour without the block, so the insertion must follow the erase.
                    std::vector<std::size_t> block(order_.begin() + s, order_.begin() + s + len);
                    order_.erase(order_.begin() + s, order_.begin() + s + len);
                    if (bestFlip) {
                        std::reverse(block.begin(), block.end());
                        for (std::size_t c : block) Flip(c);
                    }
                    order_.insert(order_.begin() + bestGap, block.begin(), block.end());
                    better = any = true;
                }
            }
        }
        return any;
    }

    // Moves each closed contour to the sample with the shortest links in and out, the order being
    // held. Going forwards, each contour already sees the new entry of the one before it.
    bool Entries() {
        bool any = false;
        const std::size_t n = order_.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t c = order_[i];
            if (!c_[c].closed) continue;
            const Point p = Before(i);
            auto cost = [&](std::size_t k) {
                const Point e = c_[c].points[k];
                return Dist(p, e) + (i + 1 < n ? Dist(e, In(order_[i + 1])) : 0.0);
            };
            // Starting from the current entry means that equal samples do not move it or report a
            // change.
            std::size_t best = choice_[c];
            for (std::size_t k = 0; k < c_[c].points.size(); ++k)
                if (cost(k) < cost(best) - 1e-9) best = k;
            if (best != choice_[c]) choice_[c] = best, any = true;
        }
        return any;
    }

    // Must stay declared before choice_: members are initialised in declaration order, and choice_
    // takes its size from this one.
    std::vector<RefContour> c_;
    Point start_;
    std::vector<std::size_t> order_;
    // Indexed by contour, not by position, so reordering order_ leaves it valid.
    std::vector<std::size_t> choice_;
};

inline double ReferenceRapid(const std::vector<Path>& contours, Point start = {}) {
    return ReferenceTour(RefContours(contours), start).Run();
}

}  // namespace orvalia::cam::fixtures
