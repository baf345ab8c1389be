/*
 * Checks the step from a DXF ellipse or circle to an elliptic arc, and from that arc to a chain of
 * cutter segments. An ellipse goes through the mapping first, the arc through the fitter next, and
 * the chain is then measured against points computed here straight from the ellipse's own fields,
 * so an error in the mapping cannot hide in the comparison. Other tests take circles through
 * scaling, mirroring and edge-on projections, pin the rule for parameter spans, and require
 * malformed ellipses to fail with the line number they were given.
 */
#include "cam/model/curves/ellipse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "cam/curves/curve_checks.h"
#include "cam/model/curves/fit.h"
#include "platform/failure.h"

namespace orvalia::cam::curves {
namespace {

using testing::Chained;
using testing::Dist;
using testing::TwoWayDeviation;
using testing::WorstCentreMismatch;
using testing::WorstKink;

constexpr double kPi = std::numbers::pi;
const Projection kIdentity{};

// The point of a DXF ELLIPSE at parameter t, straight from its definition.
Point Reference(const DxfEllipse& e, double t) {
    const Vec3 n = e.extrusion;
    const Vec3 m = e.major;
    // The minor axis direction is extrusion cross major, so an extrusion pointing down turns it
    // round and the curve runs clockwise in XY.
    const Vec3 side = Cross(n, m);
    // Dividing by the length of the cross product cancels the extrusion's own length, so the minor
    // axis is ratio times the major one even when the extrusion is no unit vector.
    const double scale = e.ratio * Length(m) / Length(side);
    return {e.centre.x + m.x * std::cos(t) + scale * side.x * std::sin(t),
            e.centre.y + m.y * std::cos(t) + scale * side.y * std::sin(t)};
}

// Shoelace sum over sampled points, positive when the chain runs counter-clockwise. No term joins
// the last point back to the first, so the result is an enclosed area only for a closed chain; the
// caller below uses it just for full ellipses.
double SignedArea(const std::vector<Segment>& chain) {
    double area = 0;
    for (const Segment& s : chain) {
        const auto pts = testing::Along(s, 32);
        for (std::size_t k = 1; k < pts.size(); ++k)
            area += pts[k - 1].x * pts[k].y - pts[k].x * pts[k - 1].y;
    }
    return area / 2;
}

struct EllipseCase {
    const char* name;
    DxfEllipse ellipse;
    double span;  // expected parameter span
    int sense;    // +1 counter-clockwise in XY, -1 clockwise
};

// The expected spans are worked out by hand. The wrapping case runs from 5.5 through zero to 0.7,
// which is 0.7 + 6.283 - 5.5, about 1.483, and not -4.8.
const EllipseCase kCases[] = {
    {"full", {{10, 20, 0}, {30, 0, 0}, {0, 0, 1}, 0.5, 0, 2 * kPi}, 2 * kPi, 1},
    {"partial", {{0, 0, 0}, {30, 0, 0}, {0, 0, 1}, 0.4, 0.3, 2.0}, 1.7, 1},
    {"rotated", {{5, -5, 0}, {12, 16, 0}, {0, 0, 1}, 0.25, 1, 4}, 3, 1},
    {"wrapping past zero",
     {{0, 0, 0}, {20, 5, 0}, {0, 0, 1}, 0.6, 5.5, 0.7},
     0.7 + 2 * kPi - 5.5,
     1},
    {"extrusion down", {{0, 0, 0}, {20, 0, 0}, {0, 0, -1}, 0.5, 0.2, 2.5}, 2.3, -1},
    {"extrusion down, full", {{3, 4, 0}, {0, 25, 0}, {0, 0, -1}, 0.7, 0, 2 * kPi}, 2 * kPi, -1},
    {"thin", {{0, 0, 0}, {50, 0, 0}, {0, 0, 1}, 0.02, 0, 2 * kPi}, 2 * kPi, 1},
    {"negative parameters", {{0, 0, 0}, {10, 0, 0}, {0, 0, 1}, 0.5, -1, 1}, 2, 1},
    {"equal modulo a turn", {{0, 0, 0}, {10, 0, 0}, {0, 0, 1}, 0.5, 1, 1 + 2 * kPi}, 2 * kPi, 1},
};

TEST(Ellipse, ArcsFollowTheCurveBothWays) {
    for (const EllipseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const EllipticArc arc = MapEllipse(c.ellipse, kIdentity, 7);
        // The arc's end has to lie beyond its start by the whole span, since the code below steps
        // and halves the interval between them as plain numbers.
        EXPECT_NEAR(arc.end - arc.start, c.span, 1e-12);
        EXPECT_LT(Dist(arc.At(arc.start), Reference(c.ellipse, c.ellipse.start)), 1e-9);
        EXPECT_LT(Dist(arc.At(arc.end), Reference(c.ellipse, c.ellipse.end)), 1e-9);
        std::vector<Segment> chain;
        FitOptions options;
        options.what = "ELLIPSE at line 7";
        FitEllipse(arc, options, chain);
        ASSERT_FALSE(chain.empty());
        EXPECT_TRUE(Chained(chain));
        EXPECT_LT(Dist(chain.front().start, arc.At(arc.start)), 1e-9);
        EXPECT_LT(Dist(chain.back().end, arc.At(arc.end)), 1e-9);
        if (arc.Full()) {
            // Exact equality on purpose: a closed contour must return to the very same
            // coordinates, not merely to within a tolerance.
            EXPECT_EQ(chain.front().start, chain.back().end);
            EXPECT_GT(SignedArea(chain) * c.sense, 0);
        } else {
            // the sense shows as the turn from start to middle to end, seen from the centre
            const Point a = arc.At(arc.start) - arc.centre, b = chain.back().end - arc.centre;
            // Each cross product is the same positive factor times the sine of half the span,
            // signed by the direction of travel, so the sum keeps its sign for every span below a
            // full turn. Crossing a with b directly would give the sine of the whole span, which
            // flips beyond half a turn.
            const Point m = arc.At(0.5 * (arc.start + arc.end)) - arc.centre;
            EXPECT_GT((Cross(a, m) + Cross(m, b)) * c.sense, 0);
        }
        // The reference is evaluated at the arc's own parameters, so this also requires the
        // mapping to keep the parameter of the DXF definition, for downward extrusions as well.
        EXPECT_LE(TwoWayDeviation([&](double t) { return Reference(c.ellipse, t); }, arc.start,
                                  arc.end, chain),
                  kDefaultTolerance * 1.001);
        EXPECT_LT(WorstKink(chain), 2e-5);
        EXPECT_LT(WorstCentreMismatch(chain), 1e-9);
    }
}

TEST(Ellipse, ACircleIsCutAsItsOwnArcs) {
    const DxfEllipse full{{1, 2, 0}, {5, 0, 0}, {0, 0, 1}, 1, 0, 2 * kPi};
    std::vector<Segment> chain;
    FitEllipse(MapEllipse(full, kIdentity, 3), {}, chain);
    ASSERT_EQ(chain.size(), 2u);  // a full circle is two half arcs
    for (const Segment& s : chain) {
        EXPECT_EQ(s.kind, Segment::Kind::Arc);
        EXPECT_EQ(s.centre, (Point{1, 2}));
        EXPECT_TRUE(s.ccw);
    }
    // With the extrusion down, (0, 0, -1) cross (0, 5, 0) is (5, 0, 0), so the quarter runs
    // clockwise from (0, 5) to (5, 0).
    const DxfEllipse quarter{{0, 0, 0}, {0, 5, 0}, {0, 0, -1}, 1, 0, kPi / 2};
    chain.clear();
    FitEllipse(MapEllipse(quarter, kIdentity, 3), {}, chain);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_FALSE(chain[0].ccw);
    EXPECT_LT(Dist(chain[0].end, {5, 0}), 1e-12);
}

TEST(Ellipse, AnAffineMapOfACircleIsTheEllipseItMakes) {
    // A circle of radius 5 in a block scaled 2 in X and 0.5 in Y, turned 30°.
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    // The first column is the image of X, scaled by 2 and turned, the second that of Y, scaled by
    // 0.5 and turned; scaling comes before the rotation.
    Projection map;
    map.xx = 2 * c;
    map.xy = -0.5 * s;
    map.yx = 2 * s;
    map.yy = 0.5 * c;
    map.x0 = 7;
    map.y0 = -3;
    const EllipticArc arc = MapCircle({1, 1, 0}, 5, {1, 0, 0}, {0, 1, 0}, 0, 2 * kPi, map);
    const EllipseAxes axes = Axes(arc);
    // Radius 5 stretched by 2 gives 10, and squeezed by 0.5 gives 2.5, hence the ratio 0.25. The
    // long axis is the image of X and so lies at 30°.
    EXPECT_NEAR(Length(axes.major), 10, 1e-12);
    EXPECT_NEAR(axes.ratio, 0.25, 1e-12);
    EXPECT_NEAR(std::atan2(axes.major.y, axes.major.x), kPi / 6, 1e-12);
    EXPECT_TRUE(axes.ccw);
    for (double t : {0.0, 0.5, 2.0, 4.0}) {
        const Point expected = map.Apply({1 + 5 * std::cos(t), 1 + 5 * std::sin(t), 0});
        EXPECT_LT(Dist(arc.At(t), expected), 1e-12);
    }
    // Mirrored in X: the same ellipse, travelled the other way.
    Projection mirror;
    // Only xx changes, so the unit circle becomes 3 wide and 1 high, ratio 1/3, and the negative
    // factor reverses the direction of travel.
    mirror.xx = -3;
    const EllipticArc mirrored = MapCircle({0, 0, 0}, 1, {1, 0, 0}, {0, 1, 0}, 0, 1, mirror);
    EXPECT_FALSE(Axes(mirrored).ccw);
    EXPECT_NEAR(Axes(mirrored).ratio, 1.0 / 3, 1e-12);
}

TEST(Ellipse, SeenEdgeOnItIsCutAsLines) {
    // A circle standing in the XZ plane, projected onto XY: a line from -4 to 4 and back.
    Projection top;  // drops Z
    // The second axis has only a Z part and vanishes, which leaves x = 4 cos t and y = 0: from 4
    // at t = 0 to -4 at pi, then back. The turning point has to end a line, or the reach to -4
    // would be lost.
    const EllipticArc arc = MapCircle({0, 0, 0}, 4, {1, 0, 0}, {0, 0, 1}, 0, 2 * kPi, top);
    EXPECT_TRUE(IsFlat(arc));
    std::vector<Segment> chain;
    FitEllipse(arc, {}, chain);
    ASSERT_EQ(chain.size(), 2u);
    for (const Segment& s : chain) EXPECT_EQ(s.kind, Segment::Kind::Line);
    EXPECT_LT(Dist(chain[0].end, {-4, 0}), 1e-12);
    EXPECT_LT(Dist(chain[1].end, {4, 0}), 1e-12);
    // and half of it, from the top over to the bottom: one line
    chain.clear();
    FitEllipse(MapCircle({0, 0, 0}, 4, {1, 0, 0}, {0, 0, 1}, kPi / 2, 3 * kPi / 2, top), {}, chain);
    ASSERT_EQ(chain.size(), 2u);  // out to -4 and back to the centre
}

TEST(Ellipse, ParameterSpans) {
    // Equal parameters give an empty span, not a full turn, while an end below its start has turns
    // added. From pi to -pi the difference is a whole number of turns, yet 2 pi is expected,
    // because only identical values mean nothing.
    const struct {
        double start, end, span;
    } cases[] = {
        {0, 0, 0},
        {1, 1, 0},
        {0, 2 * kPi, 2 * kPi},
        {kPi, -kPi, 2 * kPi},
        {0.5, 0.25, 2 * kPi - 0.25},
        {-1, 1, 2},
        {6, 7, 1},
        {2 * kPi, 2 * kPi, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        EXPECT_NEAR(ParameterSpan(c.start, c.end), c.span, 1e-12);
    }
}

TEST(Ellipse, BadOnesFailNamingTheLine) {
    const double nan = std::nan("");
    // Each entry spoils one property of an otherwise valid ellipse. An extrusion along the major
    // axis belongs here because their cross product is zero and leaves no direction for the minor
    // axis.
    const struct {
        const char* name;
        DxfEllipse ellipse;
        const char* message;
    } cases[] = {
        {"ratio zero", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, 0, 1}, "ratio of the axes"},
        {"ratio above one", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 1.5, 0, 1}, "ratio of the axes"},
        {"ratio negative", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, -0.5, 0, 1}, "ratio of the axes"},
        {"zero major axis", {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0.5, 0, 1}, "zero length"},
        {"NaN centre", {{nan, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0.5, 0, 1}, "not a finite number"},
        {"NaN ratio", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, nan, 0, 1}, "not a finite number"},
        {"infinite parameter", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0.5, 0, INFINITY}, "finite"},
        {"zero extrusion", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0.5, 0, 1}, "extrusion"},
        {"extrusion along the axis", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.5, 0, 1}, "extrusion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call sits in a lambda so that the matcher can run it and catch the exception. One
        // message must hold both the entity with its line and the reason.
        EXPECT_THAT(
            [&] { MapEllipse(c.ellipse, kIdentity, 42); },
            ::testing::ThrowsMessage<Failure>(::testing::AllOf(
                ::testing::HasSubstr("ELLIPSE at line 42: "), ::testing::HasSubstr(c.message))));
    }
}

}  // namespace
}  // namespace orvalia::cam::curves
