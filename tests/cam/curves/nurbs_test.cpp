/*
 * Tests how DXF splines are checked, mapped to plane NURBS and evaluated. The evaluator is
 * compared with a slow, direct computation from the basis functions, and its derivative with a
 * finite difference. Exact circles and closed splines then go on through the fitter, which shows
 * that weights, repeated knots and periodic forms survive the whole path. The last tests cover the
 * mapping of control points by a projection and the messages for malformed splines.
 */
#include "cam/model/curves/nurbs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "cam/curves/curve_checks.h"
#include "cam/model/curves/fit.h"
#include "platform/failure.h"

namespace orvalia::cam::curves {
namespace {

using testing::Dist;

const Projection kIdentity{};

// The basis function N(i, p) by its recursive definition, the half-open convention with the
// last span closed: the textbook form, independent of de Boor's algorithm.
double Basis(const std::vector<double>& u, int i, int p, double t, double end) {
    if (p == 0) {
        // Half-open spans make a parameter on an inner knot count for one span only, so nothing is
        // added twice there.
        if (u[i] <= t && t < u[i + 1]) return 1;
        // the end of the domain belongs to the last non-empty span
        return t == end && u[i] < t && u[i + 1] == end ? 1 : 0;
    }
    double value = 0;
    // With repeated knots the width of a term can be zero. Such a term counts as zero by
    // convention, and skipping it avoids dividing by zero.
    if (u[i + p] != u[i]) value += (t - u[i]) / (u[i + p] - u[i]) * Basis(u, i, p - 1, t, end);
    if (u[i + p + 1] != u[i + 1])
        value += (u[i + p + 1] - t) / (u[i + p + 1] - u[i + 1]) * Basis(u, i + 1, p - 1, t, end);
    return value;
}

// Sums the control points times basis value times weight, then divides by the sum of those
// factors. That division is what makes the curve rational; with equal weights it changes nothing.
// Every control point is visited, which is slow but leaves no span search to get wrong.
Point Definition(const Nurbs& n, double t) {
    double x = 0, y = 0, w = 0;
    for (std::size_t i = 0; i < n.control.size(); ++i) {
        const double b = Basis(n.knots, static_cast<int>(i), n.degree, t, n.End()) * n.weights[i];
        x += b * n.control[i].x;
        y += b * n.control[i].y;
        w += b;
    }
    return {x / w, y / w};
}

DxfSpline Spline(int degree, std::vector<double> knots, std::vector<Vec3> control,
                 std::vector<double> weights = {}) {
    DxfSpline s;
    s.degree = degree;
    s.knots = std::move(knots);
    s.control = std::move(control);
    s.weights = std::move(weights);
    return s;
}

// Seven points, so a spline of degree p over them needs 7 + p + 1 knots: 9 for degree 1, 11 for
// degree 3, 13 for degree 5.
const std::vector<Vec3> kPolygon{{0, 0, 0},   {10, 20, 0}, {30, 25, 0}, {40, 0, 0},
                                 {55, -5, 0}, {60, 10, 0}, {70, 30, 0}};

TEST(Nurbs, DeBoorAgreesWithTheDefinition) {
    // The knot vectors cover uneven spacing, a repeated inner knot, a start other than zero, and
    // ends without repetition. In the unclamped cubic the curve is defined only from knot 3 to
    // knot 7, though the vector runs from 0 to 10.
    const struct {
        const char* name;
        DxfSpline spline;
    } cases[] = {
        {"degree 1", Spline(1, {0, 0, 1, 2, 3, 4, 5, 6, 6}, kPolygon)},
        {"degree 2 clamped", Spline(2, {0, 0, 0, 1, 2, 3, 4, 5, 5, 5}, kPolygon)},
        {"degree 3 uneven knots", Spline(3, {0, 0, 0, 0, 0.1, 0.5, 0.55, 1, 1, 1, 1}, kPolygon)},
        {"degree 3 double knot", Spline(3, {0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3}, kPolygon)},
        {"degree 3 unclamped", Spline(3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, kPolygon)},
        {"degree 5", Spline(5, {0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2}, kPolygon)},
        {"rational",
         Spline(3, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, kPolygon, {1, 2, 0.5, 1, 3, 1, 0.7})},
        {"knots not from zero", Spline(2, {5, 5, 5, 7, 8, 9, 12, 13, 13, 13}, kPolygon)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Nurbs n = MapSpline(c.spline, kIdentity, 1);
        const NurbsEvaluator eval(n);
        // The 201 samples include both ends of the domain, where picking the wrong span shows
        // first.
        for (int i = 0; i <= 200; ++i) {
            const double t = n.Start() + (n.End() - n.Start()) * i / 200;
            SCOPED_TRACE(t);
            EXPECT_LT(Dist(eval.At(t), Definition(n, t)), 1e-10);
            // The derivative against a central difference inside the spans.
            const double h = 1e-6 * (n.End() - n.Start());
            // The central difference needs a point on either side, so the ends of the domain are
            // compared for position only.
            if (t - h < n.Start() || t + h > n.End()) continue;
            Point p, d;
            eval.Eval(t, false, p, d);
            const Point a = Definition(n, t - h), b = Definition(n, t + h);
            const Point fd{(b.x - a.x) / (2 * h), (b.y - a.y) / (2 * h)};
            bool near_knot = false;
            // A derivative may jump at a knot, as the slope of a degree 1 curve does, and a
            // difference taken across it would average the two sides.
            for (double k : n.knots) near_knot = near_knot || std::abs(k - t) <= h;
            if (!near_knot) {
                // The bound grows with the derivative, because the error of the difference does
                // too; the added 1 keeps it usable where the derivative is near zero.
                EXPECT_LT(Dist(d, fd), 1e-4 * (1 + Length(d)));
            }
        }
    }
}

TEST(Nurbs, AnExactQuarterCircleIsOneArc) {
    // The cosine of 45°, half the angle of a quarter arc: with this middle weight the quadratic is
    // exactly circular. The middle control point is where the two end tangents meet.
    const double w = std::sqrt(0.5);
    const Nurbs n =
        MapSpline(Spline(2, {0, 0, 0, 1, 1, 1}, {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {1, w, 1}),
                  kIdentity, 1);
    std::vector<Segment> chain;
    FitNurbs(n, {}, chain);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].kind, Segment::Kind::Arc);
    EXPECT_TRUE(chain[0].ccw);
    EXPECT_LT(Dist(chain[0].centre, {0, 0}), 1e-9);
    EXPECT_EQ(chain[0].start, (Point{10, 0}));
    EXPECT_LT(Dist(chain[0].end, {0, 10}), 1e-12);
}

TEST(Nurbs, AnExactFullCircleIsArcsOfItsCircle) {
    const double w = std::sqrt(0.5);
    // Four such quarters joined at doubled knots, 9 control points and 12 knots. A doubled knot at
    // degree 2 would allow a corner, but here the tangents agree on both sides.
    const Nurbs n = MapSpline(Spline(2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4},
                                     {{5, 0, 0},
                                      {5, 5, 0},
                                      {0, 5, 0},
                                      {-5, 5, 0},
                                      {-5, 0, 0},
                                      {-5, -5, 0},
                                      {0, -5, 0},
                                      {5, -5, 0},
                                      {5, 0, 0}},
                                     {1, w, 1, w, 1, w, 1, w, 1}),
                              kIdentity, 1);
    std::vector<Segment> chain;
    FitNurbs(n, {}, chain);
    // A full circle needs at least two arcs, as one arc with equal ends would not say which way or
    // how far it goes. Four is one per quarter, so merging across the joints is allowed but not
    // demanded.
    ASSERT_GE(chain.size(), 2u);
    EXPECT_LE(chain.size(), 4u);
    for (const Segment& s : chain) {
        EXPECT_EQ(s.kind, Segment::Kind::Arc);
        EXPECT_LT(Dist(s.centre, {0, 0}), 1e-9);
        EXPECT_NEAR(Dist(s.start, {0, 0}), 5, 1e-12);
    }
    EXPECT_EQ(chain.back().end, chain.front().start);
}

TEST(Nurbs, ClosedPeriodicSplinesCloseInBothForms) {
    // Six control points wrapped by the degree, uniform knots: the closed form ezdxf writes.
    const std::vector<Vec3> ring{{0, 0, 0},   {20, -5, 0}, {35, 10, 0},
                                 {30, 30, 0}, {10, 35, 0}, {-5, 15, 0}};
    DxfSpline wrapped;
    wrapped.degree = 3;
    wrapped.periodic = true;
    wrapped.control = ring;
    // Repeating the first three points gives 9, and 9 + 3 + 1 makes the 13 knots 0 to 12. The
    // curve covers 3 to 9, one full period.
    for (int i = 0; i < 3; ++i) wrapped.control.push_back(ring[i]);
    for (int i = 0; i < 13; ++i) wrapped.knots.push_back(i);
    // The same curve given with one knot more than control points, the period's only.
    DxfSpline period;
    period.degree = 3;
    period.periodic = true;
    period.control = ring;
    // Seven knots for six points, the values 3 to 9: the same period without the overlap.
    for (int i = 0; i < 7; ++i) period.knots.push_back(3 + i);
    const Nurbs a = MapSpline(wrapped, kIdentity, 1), b = MapSpline(period, kIdentity, 1);
    const NurbsEvaluator ea(a), eb(b);
    EXPECT_LT(Dist(ea.At(a.Start()), ea.At(a.End())), 1e-12);
    // Points are compared at equal fractions of each domain, so the two forms may differ in their
    // knot values as long as the shape and pace agree.
    for (int i = 0; i <= 50; ++i) {
        const double f = i / 50.0;
        EXPECT_LT(Dist(ea.At(a.Start() + f * (a.End() - a.Start())),
                       eb.At(b.Start() + f * (b.End() - b.Start()))),
                  1e-12);
    }
    std::vector<Segment> chain;
    FitNurbs(a, {}, chain);
    EXPECT_LT(Dist(chain.back().end, chain.front().start), 1e-12);
    EXPECT_LT(testing::WorstKink(chain), 1e-6);
}

TEST(Nurbs, AffineMapsMoveTheControlPoints) {
    Projection map;
    map.xx = 2;
    map.yy = 0.5;
    map.xz = 1;  // a tilted view: Z leans into X
    map.x0 = 3;
    // The points have different Z values, so a mapping that ignored the Z term would show.
    DxfSpline s = Spline(2, {0, 0, 0, 1, 2, 2, 2}, {{0, 0, 1}, {1, 2, 2}, {3, 1, 0}, {4, 4, 1}});
    const Nurbs n = MapSpline(s, map, 1);
    // X is 2 times 1, plus 1 times Z = 2, plus the offset 3, which is 7; Y is 0.5 times 2, which
    // is 1.
    EXPECT_EQ(n.control[1], (Point{2 * 1 + 2 + 3, 1}));
}

TEST(Nurbs, BadSplinesFailNamingTheLine) {
    const double nan = std::nan("");
    const std::vector<Vec3> four{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    DxfSpline empty;
    DxfSpline huge = Spline(3, {}, {});
    // One point above the limit is enough. The spline has no knots either, so the size must be
    // reported ahead of the missing knots.
    huge.control.assign(kMaxControlPoints + 1, Vec3{});
    DxfSpline repeated_fit;
    // Two fit points in the same place leave no chord length to spread the parameters over.
    repeated_fit.fit = {{1, 1, 0}, {1, 1, 0}};
    // Where one entry breaks several rules, the expected text also fixes which is reported: degree
    // 40 comes without knots, yet the degree must be named. The entry with degree 4 has the right
    // 9 knots, so only the lack of control points is left to complain about. Knots are counted
    // from one in the message: in 0 0 0 0 2 1 the sixth is the first to decrease. A NaN weight
    // shares its message with zero and negative ones.
    const struct {
        const char* name;
        DxfSpline spline;
        const char* message;
    } cases[] = {
        {"degree 0", Spline(0, {0, 1, 2, 3, 4}, four), "degree 0 is not between 1 and"},
        {"degree above the control points", Spline(4, {0, 0, 0, 0, 0, 1, 1, 1, 1}, four),
         "degree 4 needs more than 4 control points"},
        {"degree 40", Spline(40, {}, four), "degree 40 is not between"},
        {"knots decreasing", Spline(3, {0, 0, 0, 0, 2, 1, 1, 1}, four), "knots decrease at knot 6"},
        {"too few knots", Spline(3, {0, 0, 0, 1, 1, 1, 1}, four),
         "7 knots where 4 control points of degree 3 need 8"},
        {"too many knots", Spline(3, {0, 0, 0, 0, 0, 1, 1, 1, 1}, four), "9 knots where"},
        {"NaN knot", Spline(3, {0, 0, 0, 0, nan, 1, 1, 1}, four), "knot is not a finite"},
        {"no extent", Spline(3, {0, 0, 0, 0, 0, 0, 0, 0}, four), "no extent"},
        {"weight zero", Spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, 0, 1, 1}), "weight is zero"},
        {"weight negative", Spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, -2, 1, 1}),
         "weight is zero"},
        {"weight NaN", Spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, nan, 1, 1}), "weight is zero"},
        {"weights miscounted", Spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, 1}),
         "2 weights for 4"},
        {"NaN control point", Spline(1, {0, 0, 1, 1}, {{0, 0, 0}, {nan, 1, 0}}),
         "control point is not a finite"},
        {"nothing", empty, "neither control points nor fit points"},
        {"a million control points", huge, "more than 100000 points"},
        {"one fit point twice", repeated_fit, "fewer than two distinct fit points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number 99 is passed in only to be found again in the message, which has to carry the
        // reason as well.
        EXPECT_THAT(
            [&] { MapSpline(c.spline, kIdentity, 99); },
            ::testing::ThrowsMessage<Failure>(::testing::AllOf(
                ::testing::HasSubstr("SPLINE at line 99: "), ::testing::HasSubstr(c.message))));
    }
}

}  // namespace
}  // namespace orvalia::cam::curves
