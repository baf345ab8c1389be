/*
 * Adds one segment at a time to an empty Bounds and compares the four sides with values worked out
 * by hand. The arcs share their ends but differ in direction, since the direction decides which
 * axis extremes the sweep passes.
 */
#include "cam/model/bounds.h"

#include <gtest/gtest.h>

namespace orvalia::cam {
namespace {

// Counter-clockwise from (0.6, 0.8) to (-0.6, 0.8) the arc passes (0, 1), so maxY is 1 although
// both ends lie at 0.8. From (1, 0) to (0, 1) it passes no extreme between its ends, and the ends
// alone give the box.
TEST(Bounds, AnArcCountsTheAxisExtremesItsSweepPasses) {
    struct Case {
        const char* name;
        Segment segment;
        double minX, minY, maxX, maxY;
    };
    const Point c{0, 0};
    const Case cases[] = {
        {"a line", Segment::MakeLine({1, 2}, {-3, 5}), -3, 2, 1, 5},
        {"a quarter inside one quadrant's ends", Segment::MakeArc({1, 0}, {0, 1}, c, true), 0, 0, 1,
         1},
        {"the same ends clockwise: three quarters", Segment::MakeArc({1, 0}, {0, 1}, c, false), -1,
         -1, 1, 1},
        {"clockwise the short way", Segment::MakeArc({0, 1}, {1, 0}, c, false), 0, 0, 1, 1},
        {"counter-clockwise the long way", Segment::MakeArc({0, 1}, {1, 0}, c, true), -1, -1, 1, 1},
        {"through the top", Segment::MakeArc({0.6, 0.8}, {-0.6, 0.8}, c, true), -0.6, 0.8, 0.6, 1},
        {"through the bottom", Segment::MakeArc({-0.6, -0.8}, {0.6, -0.8}, c, true), -0.6, -1, 0.6,
         -0.8},
        {"a half circle", Segment::MakeArc({1, 0}, {-1, 0}, c, true), -1, 0, 1, 1},
        {"a half circle clockwise", Segment::MakeArc({1, 0}, {-1, 0}, c, false), -1, -1, 1, 0},
        {"off the origin", Segment::MakeArc({12, 5}, {10, 7}, {10, 5}, true), 10, 5, 12, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bounds b;
        b.Add(k.segment);
        EXPECT_DOUBLE_EQ(b.minX, k.minX);
        EXPECT_DOUBLE_EQ(b.minY, k.minY);
        EXPECT_DOUBLE_EQ(b.maxX, k.maxX);
        EXPECT_DOUBLE_EQ(b.maxY, k.maxY);
    }
}

}  // namespace
}  // namespace orvalia::cam
