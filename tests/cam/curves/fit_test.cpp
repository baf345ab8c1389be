/*
 * Tests the fitter that turns splines and elliptic arcs into chains of lines and arcs. Helpers
 * build DXF splines of known shape, which are mapped, fitted and compared with the evaluated curve
 * for deviation in both directions, joints and kinks. Piece counts are held against a separate
 * reference fit, since a chain can be accurate and still be needlessly long. The remaining tests
 * cover shapes that are hard on a fitter: straight runs, corners, cusps, curves that stand still,
 * and a limit on pieces that is too low.
 */
#include "cam/model/curves/fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "cam/curves/curve_checks.h"
#include "cam/curves/reference_fit.h"
#include "platform/failure.h"

namespace orvalia::cam::curves {
namespace {

using testing::Chained;
using testing::TwoWayDeviation;
using testing::WorstCentreMismatch;
using testing::WorstKink;

// Builds a spline whose end knots are repeated degree + 1 times, so it starts and ends at its
// outer control points. Five points of degree 3 give 0 0 0 0 1 2 2 2 2, nine knots. There must be
// more control points than the degree, as n - degree is unsigned.
DxfSpline Clamped(int degree, std::vector<Vec3> control, std::vector<double> weights = {}) {
    DxfSpline s;
    s.degree = degree;
    s.control = std::move(control);
    s.weights = std::move(weights);
    const std::size_t n = s.control.size();
    s.knots.assign(degree + 1, 0.0);
    for (std::size_t i = 1; i + degree < n; ++i) s.knots.push_back(double(i));
    s.knots.insert(s.knots.end(), degree + 1, double(n - degree));
    return s;
}

// Points alternate below and above the X axis, with heights growing by factors 1, 1.3 and 1.6 in
// turn so that the bends differ. For 12 points, length 100 and height 10 the first three are (0,
// -10), (9.09, 13) and (18.18, -16). At least two points are needed, because the spacing divides
// by n - 1.
std::vector<Vec3> Wave(int n, double length, double height) {
    std::vector<Vec3> out;
    for (int i = 0; i < n; ++i)
        out.push_back({length * i / (n - 1), height * ((i % 2) ? 1 : -1) * (1 + 0.3 * (i % 3)), 0});
    return out;
}

// Each point turns 0.7 rad further and lies 0.2 times the scale further out. With 30 points and
// scale 5 the radius grows from 5 to 34 over a little more than three turns, so curvature changes
// all along.
std::vector<Vec3> Spiral(int n, double scale) {
    std::vector<Vec3> out;
    for (int i = 0; i < n; ++i) {
        const double a = 0.7 * i;
        out.push_back(
            {scale * (1 + 0.2 * i) * std::cos(a), scale * (1 + 0.2 * i) * std::sin(a), 0});
    }
    return out;
}

struct FitCase {
    const char* name;
    DxfSpline spline;
    double tolerance;
};

// Shared by the accuracy test and the piece count test, so a case added here has to satisfy both.
// One spiral appears at three tolerances to show that the fitter follows the option and not just
// its default.
std::vector<FitCase> Cases() {
    return {
        {"cubic wave", Clamped(3, Wave(12, 100, 10)), 0.002},
        {"quadratic wave", Clamped(2, Wave(9, 60, 8)), 0.002},
        {"cubic spiral", Clamped(3, Spiral(30, 5)), 0.002},
        {"cubic spiral, coarse", Clamped(3, Spiral(30, 5)), 0.05},
        {"cubic spiral, fine", Clamped(3, Spiral(30, 5)), 0.0005},
        {"rational", Clamped(3, Wave(8, 40, 15), {1, 3, 0.5, 2, 1, 0.3, 1, 1}), 0.002},
        {"small", Clamped(3, Spiral(10, 0.05)), 0.002},
        {"large", Clamped(3, Wave(10, 3000, 400)), 0.002},
        {"degree 5", Clamped(5, Spiral(16, 3)), 0.002},
    };
}

TEST(Fit, ArcsStayWithinTheToleranceBothWays) {
    for (const FitCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Nurbs n = MapSpline(c.spline, Projection{}, 1);
        const NurbsEvaluator eval(n);
        std::vector<Segment> chain;
        FitOptions options;
        options.tolerance = c.tolerance;
        FitNurbs(n, options, chain);
        ASSERT_FALSE(chain.empty());
        EXPECT_TRUE(Chained(chain));
        // The chain starts on the curve's exact first point, while its end is granted a rounding
        // error.
        EXPECT_EQ(chain.front().start, eval.At(n.Start()));
        EXPECT_LT(testing::Dist(chain.back().end, eval.At(n.End())), 1e-12);
        EXPECT_LE(TwoWayDeviation([&](double t) { return eval.At(t); }, n.Start(), n.End(), chain),
                  c.tolerance * 1.02);
        EXPECT_LT(WorstKink(chain), 2e-5);  // tangent-continuous: these curves are smooth
        EXPECT_LT(WorstCentreMismatch(chain), 1e-9);
    }
}

TEST(Fit, NoMorePiecesThanAPlainBisectionFitNeeds) {
    for (const FitCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Nurbs n = MapSpline(c.spline, Projection{}, 1);
        const NurbsEvaluator eval(n);
        std::vector<Segment> chain;
        FitOptions options;
        options.tolerance = c.tolerance;
        FitNurbs(n, options, chain);
        // The reference fit gets the curve as two functions, position and derivative. Both capture
        // the evaluator by reference, so it has to outlive them.
        const testing::ReferenceCurve reference{[&](double t) { return eval.At(t); },
                                                [&](double t) {
                                                    Point p, d;
                                                    eval.Eval(t, false, p, d);
                                                    return d;
                                                }};
        const int needed = testing::ReferencePieces(reference, {n.Start(), n.End()}, c.tolerance);
        // Puts the counts into the test report, where a slow growth in pieces shows long before
        // the limit is reached.
        RecordProperty(std::string(c.name),
                       std::to_string(chain.size()) + " / " + std::to_string(needed));
        // Half as many pieces again are allowed: a reference of 20 passes with up to 30.
        EXPECT_LE(double(chain.size()), 1.5 * needed)
            << chain.size() << " pieces, reference " << needed;
    }
}

TEST(Fit, AStraightSplineIsOneLine) {
    // The control points lie on y = x at uneven distances but always advance, so the curve never
    // doubles back. The inner knot must not split the line.
    const Nurbs n = MapSpline(Clamped(3, {{0, 0, 0}, {1, 1, 0}, {5, 5, 0}, {6, 6, 0}, {10, 10, 0}}),
                              Projection{}, 1);
    std::vector<Segment> chain;
    FitNurbs(n, {}, chain);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].kind, Segment::Kind::Line);
    EXPECT_EQ(chain[0].end, (Point{10, 10}));
}

TEST(Fit, ACornerKnotKeepsItsCorner) {
    // Degree 2 with a double knot at 1: the curve turns abruptly at the control point (10, 0).
    DxfSpline s;
    s.degree = 2;
    s.control = {{0, 0, 0}, {5, 3, 0}, {10, 0, 0}, {12, 6, 0}, {10, 12, 0}};
    s.knots = {0, 0, 0, 1, 1, 2, 2, 2};
    const Nurbs n = MapSpline(s, Projection{}, 1);
    std::vector<Segment> chain;
    FitNurbs(n, {}, chain);
    EXPECT_TRUE(Chained(chain));
    bool corner_found = false;
    // The corner has to be the exact end of some segment; a joint merely near it would mean that
    // the corner was cut.
    for (const Segment& seg : chain) corner_found = corner_found || seg.end == Point{10, 0};
    EXPECT_TRUE(corner_found);
    // The direction changes from (5, -3) to (2, 6), about 103 degrees, so a chain that keeps the
    // corner must show a large kink here, unlike in the smooth cases.
    EXPECT_GT(WorstKink(chain), 0.5);
    const NurbsEvaluator eval(n);
    EXPECT_LE(TwoWayDeviation([&](double t) { return eval.At(t); }, n.Start(), n.End(), chain),
              kDefaultTolerance * 1.001);
}

TEST(Fit, ACuspEndsAndStaysNearTheCurve) {
    // Control polygon folded back on itself: the curve stops and reverses at the middle.
    const Nurbs n = MapSpline(
        Clamped(3, {{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {10, 10, 0}, {0, 20, 0}}), Projection{}, 1);
    std::vector<Segment> chain;
    FitNurbs(n, {}, chain);
    EXPECT_TRUE(Chained(chain));
    // Guards against endless halving around the cusp, where no tangent guides the fit.
    EXPECT_LT(chain.size(), 400u);
    const NurbsEvaluator eval(n);
    EXPECT_LE(TwoWayDeviation([&](double t) { return eval.At(t); }, n.Start(), n.End(), chain),
              kDefaultTolerance * 1.001);
}

TEST(Fit, MorePiecesThanAllowedIsAFailureNamingTheLine) {
    const Nurbs n = MapSpline(Clamped(3, Spiral(30, 5)), Projection{}, 1);
    std::vector<Segment> chain;
    FitOptions options;
    // Far too few for a spiral of three turns at the default tolerance, so the fitter has to give
    // up. The message starts with the text in options.what and names the command line switch that
    // raises the limit.
    options.max_pieces = 10;
    options.what = "SPLINE at line 77";
    EXPECT_THAT([&] { FitNurbs(n, options, chain); },
                ::testing::ThrowsMessage<Failure>(::testing::AllOf(
                    ::testing::HasSubstr("SPLINE at line 77: "),
                    ::testing::HasSubstr("more than 10 segments (--max-segments)"))));
}

TEST(Fit, EllipsesNeedNoMorePiecesThanTheReference) {
    // These arcs are built directly, without the DXF mapping, so the axes need not be
    // perpendicular: in the sheared case their dot product is -150 + 120 = -30.
    const struct {
        const char* name;
        EllipticArc arc;
    } cases[] = {
        {"flat full", {{0, 0}, {50, 0}, {0, 10}, 0, 2 * std::numbers::pi}},
        {"round partial", {{0, 0}, {20, 0}, {0, 16}, 0.5, 3}},
        {"sheared", {{3, 3}, {30, 10}, {-5, 12}, 1, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Segment> chain;
        FitEllipse(c.arc, {}, chain);
        const testing::ReferenceCurve reference{[&](double t) { return c.arc.At(t); },
                                                [&](double t) { return c.arc.Derivative(t); }};
        // The reference fit receives a break at every quarter turn from the start, plus the end.
        // For 0.5 to 3 that gives 0.5, 2.07 and 3.
        std::vector<double> quarters;
        for (double t = c.arc.start; t < c.arc.end; t += std::numbers::pi / 2)
            quarters.push_back(t);
        quarters.push_back(c.arc.end);
        const int needed = testing::ReferencePieces(reference, quarters, kDefaultTolerance);
        EXPECT_LE(double(chain.size()), 1.5 * needed) << chain.size() << " vs " << needed;
        EXPECT_LE(
            TwoWayDeviation([&](double t) { return c.arc.At(t); }, c.arc.start, c.arc.end, chain),
            kDefaultTolerance * 1.001);
        EXPECT_LT(WorstKink(chain), 2e-5);
    }
}

}  // namespace
}  // namespace orvalia::cam::curves

namespace orvalia::cam::curves {
namespace {

// Splines as the benchmark's modern drawing has them: cubic, 8 to 40 control points on a walk
// of 5 to 25 mm steps turning up to 0.6 rad each.
TEST(Fit, BenchmarkSplinesNeedNoMoreArcsThanTheReference) {
    // A fixed seed and a hand-written generator give the same splines on every run and with every
    // standard library.
    std::uint64_t state = 12345;
    auto uniform = [&](double low, double high) {
        // Unsigned overflow wraps by definition and serves as the modulus. Dropping the low 11
        // bits leaves 53, as many as a double holds exactly, so the fraction stays below 1.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return low + (high - low) * double(state >> 11) / double(1ull << 53);
    };
    std::size_t fitted = 0;
    int reference = 0;
    for (int k = 0; k < 12; ++k) {
        // Truncation gives 0 to 32, hence 8 to 40 control points.
        const int n = 8 + int(uniform(0, 33));
        std::vector<Vec3> control;
        double x = 0, y = 0, heading = uniform(0, 6.28);
        for (int i = 0; i < n; ++i) {
            control.push_back({x, y, 0});
            // The draws come from one sequence, so adding, removing or reordering a call changes
            // every spline that follows.
            heading += uniform(-0.6, 0.6);
            const double step = uniform(5, 25);
            x += step * std::cos(heading);
            y += step * std::sin(heading);
        }
        const Nurbs spline = MapSpline(Clamped(3, control), Projection{}, 1);
        const NurbsEvaluator eval(spline);
        std::vector<Segment> chain;
        FitNurbs(spline, {}, chain);
        fitted += chain.size();
        reference += testing::ReferencePieces({[&](double t) { return eval.At(t); },
                                               [&](double t) {
                                                   Point p, d;
                                                   eval.Eval(t, false, p, d);
                                                   return d;
                                               }},
                                              {spline.Start(), spline.End()}, kDefaultTolerance);
    }
    RecordProperty("arcs", std::to_string(fitted) + " fitted, " + std::to_string(reference) +
                               " by the reference");
    // Totals over all twelve splines are compared, so a single one may exceed the ratio if the
    // others make up for it.
    EXPECT_LE(double(fitted), 1.5 * reference) << fitted << " vs " << reference;
}

}  // namespace
}  // namespace orvalia::cam::curves

namespace orvalia::cam::curves {
namespace {

// Curves that stand still: control points all in one place, or a run of them repeated. The
// fit must end at once, with nothing or a line, not search the run in its smallest steps.
TEST(Fit, CurvesThatStandStillEndAtOnce) {
    // Six equal control points make a curve without length. The fitter reports 0 pieces instead of
    // adding a segment of no length.
    const Nurbs point = MapSpline(Clamped(3, std::vector<Vec3>(6, Vec3{5, 5, 0})), Projection{}, 1);
    std::vector<Segment> chain;
    EXPECT_EQ(FitNurbs(point, {}, chain), 0u);
    // A cubic span is shaped by four neighbouring control points. Five equal ones therefore hold
    // the curve at (10, 0) for two whole spans, from parameter 1 to 3, with real motion before and
    // after.
    const Nurbs pause = MapSpline(
        Clamped(
            3, {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}, {20, 5, 0}}),
        Projection{}, 1);
    FitOptions options;
    options.max_pieces = 200;  // far more would mean a search in the smallest steps
    FitNurbs(pause, options, chain);
    EXPECT_TRUE(Chained(chain));
    EXPECT_EQ(chain.front().start, (Point{0, 0}));
    EXPECT_EQ(chain.back().end, (Point{20, 5}));
}

}  // namespace
}  // namespace orvalia::cam::curves
