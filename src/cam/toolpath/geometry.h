#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "cam/model/path.h"

namespace orvalia::cam {

// Plain geometry of flat paths, in double precision, for the planning stage.

struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool Contains(Point p) const {
        return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
    }
    bool Contains(const Box& b) const {
        return b.minX >= minX && b.maxX <= maxX && b.minY >= minY && b.maxY <= maxY;
    }
    // Distance from p to the nearest point of the box (0 inside).
    double Distance(Point p) const;
    // Its square, for comparisons (at most the largest finite number, never infinite). Here,
    // where the searches over trees of boxes can have it inline: they ask it most.
    double Distance2(Point p) const {
        return CappedSquare(Beyond(minX - p.x, p.x - maxX), Beyond(minY - p.y, p.y - maxY));
    }
    void Include(Point p);
    void Include(const Box& b);

    // The larger of how far p lies below and above the box along one axis, or 0 (as
    // std::max({below, 0.0, above}) takes the first of equals).
    static double Beyond(double below, double above) {
        double d = below;
        if (d < 0.0) d = 0.0;
        if (d < above) d = above;
        return d;
    }
    // dx² + dy², at most the largest finite number, also where the square overflows or its
    // terms came out as infinities that cancel.
    static double CappedSquare(double dx, double dy) {
        const double square = dx * dx + dy * dy;
        constexpr double kFarthest = std::numeric_limits<double>::max();
        return square < kFarthest ? square : kFarthest;
    }
};

double Distance(Point a, Point b);
// The squared distance, for comparisons: at most the largest finite number, so that points
// too far apart for a square still compare (as equally far) instead of all being infinite.
inline double Distance2(Point a, Point b) {
    return Box::CappedSquare(a.x - b.x, a.y - b.y);
}

// The signed sweep of an arc: positive counter-clockwise, in (-2 pi, 2 pi).
double Sweep(const Segment& s);
double Radius(const Segment& s);
double Length(const Segment& s);
double Length(const Path& p);
// The same piece cut the other way: ends swapped, an arc's sense too.
Segment Reversed(const Segment& s);
void Reverse(Path& p);
// The point halfway along the piece.
Point Midpoint(const Segment& s);
// The tightest box around the piece, arcs included.
Box Bounds(const Segment& s);
// What searches over a piece ask of it again and again, worked out once, to the bit as the
// functions named give it: its length (Length), and an arc's radius (Radius), how far round its
// end lies from its start (the pseudo-angle Distance2 tests against), its ends' angles about
// the centre and its sweep (Sweep).
struct Figures {
    double length = 0;
    double radius = 0, turn = 0;
    double angle = 0, endAngle = 0, sweep = 0;
};
// Bounds(s), with the piece's figures.
Box Bounds(const Segment& s, Figures& figures);
Box Bounds(const Path& p);
// The area the closed path encloses, positive when it runs counter-clockwise.
double SignedArea(const Path& p);

// The point of the piece nearest to p, and where it lies along the piece (0 at the start, 1 at
// the end, by length).
struct Nearest {
    Point point;
    double at = 0;
    double distance = 0;
};
Nearest NearestOn(const Segment& s, Point p);
// The squared distance from p to the piece (NearestOn's, up to rounding), without working out
// where along the piece its nearest point lies: no atan2, for searches that compare many.
double Distance2(const Segment& s, Point p);
// The same from the piece's figures.
double Distance2(const Segment& s, Point p, const Figures& figures);
// The point of the piece at fraction `at` of its length.
Point PointAt(const Segment& s, double at);
// PointAt for many points along one piece: an arc's angles are worked out once, not for every
// point. Gives PointAt's points exactly, and Length's and NearestOn's figures as well (NearestOn
// is worked out by one).
class Walker {
  public:
    explicit Walker(const Segment& s);
    // The same walker from the piece's figures (Bounds's), without working them out again.
    Walker(const Segment& s, const Figures& figures);
    Point At(double at) const;
    double Length() const;
    double Radius() const { return radius_; }  // an arc's
    // NearestOn(s, p).at; `inside`, if given, is set where an arc's nearest point to p lies
    // within it rather than at an end.
    double NearestAt(Point p, bool* inside = nullptr) const;
    // The same with p's angle about an arc's centre (AngleOf(p)) at hand.
    double NearestAt(Point p, double angle) const;
    double AngleOf(Point p) const;
    // NearestOn(s, p).
    Nearest NearestOn(Point p) const;
    // Length(Part(s, 0, at)) and Length(Part(s, at, 1)), `point` being At(at).
    void PartLengths(Point point, double& before, double& after) const;

  private:
    double NearestAt(Point p, const double* angle, bool* inside) const;

    const Segment& s_;
    double angle_ = 0, endAngle_ = 0, sweep_ = 0, radius_ = 0;
    double length_ = 0;
    bool hasLength_ = false;
};
// The piece from `from` to `to` (fractions of its length, from < to).
Segment Part(const Segment& s, double from, double to);

// Where p lies along a Hilbert curve that fills the frame (2^16 steps a side): points near
// each other on the curve are near each other in the plane, so that sorting by it lays out
// things by place. Points outside the frame count as on its edge.
std::uint64_t HilbertIndex(Point p, const Box& frame);

// Whether p lies inside the closed path, by counting crossings of a ray towards +x with the
// pieces themselves (arcs split where they turn in y, so that every piece is monotone and a
// vertex on the ray is counted once). `onBoundary` is set when p lies within `margin` of the
// path, where inside and outside are not told apart.
bool Inside(const Path& closed, Point p, double margin, bool& onBoundary);

}  // namespace orvalia::cam
