#include "cam/model/bounds.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace orvalia::cam {

void Bounds::Add(Point p) {
    if (empty) {
        minX = maxX = p.x;
        minY = maxY = p.y;
        empty = false;
        return;
    }
    minX = std::fmin(minX, p.x);
    maxX = std::fmax(maxX, p.x);
    minY = std::fmin(minY, p.y);
    maxY = std::fmax(maxY, p.y);
}

void Bounds::Add(const Segment& s) {
    Add(s.start);
    Add(s.end);
    if (s.kind != Segment::Kind::Arc) return;
    const double r = std::hypot(s.start.x - s.centre.x, s.start.y - s.centre.y);
    // The sweep as counter-clockwise angles from a0 over `sweep`.
    double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
    double a1 = std::atan2(s.end.y - s.centre.y, s.end.x - s.centre.x);
    if (!s.ccw) std::swap(a0, a1);
    constexpr double kTurn = 2 * std::numbers::pi;
    double sweep = std::fmod(a1 - a0, kTurn);
    if (sweep < 0) sweep += kTurn;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const double angle = quadrant * (std::numbers::pi / 2);
        double from = std::fmod(angle - a0, kTurn);
        if (from < 0) from += kTurn;
        if (from <= sweep) {
            const double x = quadrant == 0 ? r : quadrant == 2 ? -r : 0;
            const double y = quadrant == 1 ? r : quadrant == 3 ? -r : 0;
            Add(Point{s.centre.x + x, s.centre.y + y});
        }
    }
}

}  // namespace orvalia::cam
