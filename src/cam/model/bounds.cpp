#include "cam/model/bounds.h"

#include <cmath>
#include <utility>

namespace orvalia::cam {

namespace {

double Cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// Whether the direction d lies on the counter-clockwise sweep from u to v (all from the
// centre), by signs of cross products alone: no angles, which the bounds of every arc of a
// large drawing would otherwise spend most of their time on.
inline bool OnSweep(double ux, double uy, double vx, double vy, double dx, double dy) {
    if (Cross(ux, uy, vx, vy) >= 0) return Cross(ux, uy, dx, dy) >= 0 && Cross(dx, dy, vx, vy) >= 0;
    // More than half a turn: all but the clockwise part from v back to u.
    return !(Cross(vx, vy, dx, dy) > 0 && Cross(dx, dy, ux, uy) > 0);
}

}  // namespace

void Bounds::Add(Point p) {
    if (empty) {
        minX = maxX = p.x;
        minY = maxY = p.y;
        empty = false;
        return;
    }
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
}

void Bounds::Add(const Segment& s) {
    Add(s.start);
    AddRest(s);
}

void Bounds::Add(const Path& path) {
    // A segment that starts where the one before it ended adds nothing by its start.
    const Point* end = nullptr;
    for (const Segment& segment : path.segments) {
        if (!end || !(segment.start == *end)) Add(segment.start);
        AddRest(segment);
        end = &segment.end;
    }
}

void Bounds::AddRest(const Segment& s) {
    Add(s.end);
    if (s.kind != Segment::Kind::Arc) return;
    double ux = s.start.x - s.centre.x, uy = s.start.y - s.centre.y;
    double vx = s.end.x - s.centre.x, vy = s.end.y - s.centre.y;
    const double r = std::sqrt(ux * ux + uy * uy);
    if (!s.ccw) {
        std::swap(ux, vx);
        std::swap(uy, vy);
    }
    if (OnSweep(ux, uy, vx, vy, 1, 0)) Add(Point{s.centre.x + r, s.centre.y});
    if (OnSweep(ux, uy, vx, vy, 0, 1)) Add(Point{s.centre.x, s.centre.y + r});
    if (OnSweep(ux, uy, vx, vy, -1, 0)) Add(Point{s.centre.x - r, s.centre.y});
    if (OnSweep(ux, uy, vx, vy, 0, -1)) Add(Point{s.centre.x, s.centre.y - r});
}

}  // namespace orvalia::cam
