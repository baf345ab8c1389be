/*
 * Feeds small DXF texts through ReadDrawing and a Flattener, then checks the paths, the report and
 * the failure message. Ellipse and Spline make an entity's groups, the support helpers wrap them
 * into a drawing, and Flatten runs it and gathers the outcome in a Result. The tests cover exact
 * ends and closure, an ellipse that arises from uneven block scaling, malformed curves, and the
 * limits on size.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cam/curves/curve_checks.h"
#include "cam/model/drawing_reader.h"
#include "cam/model/flatten.h"
#include "platform/byte_source.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace orvalia::cam {
namespace {

using orvalia::testing::Drawing;
using orvalia::testing::Entity;
using orvalia::testing::Groups;

// Takes over each path by move and keeps them in order of arrival.
struct Collect final : PathSink {
    void Add(Path&& path) override { paths.push_back(std::move(path)); }
    std::vector<Path> paths;
};

// An empty `failure` means the run finished, so the tests of good input assert that before they
// look at the paths.
struct Result {
    std::vector<Path> paths;
    FlattenReport report;
    std::string failure;
};

Result Flatten(const std::string& dxf, std::int64_t max_segments = 10'000'000) {
    Result result;
    Collect sink;
    FlattenLimits limits;
    limits.maxSegments = max_segments;
    // The report is filled in place, so what was counted before a failure stays readable in the
    // result.
    Flattener flattener(limits, sink, nullptr, result.report);
    try {
        ReadDrawing(MemorySource(dxf), flattener);
    } catch (const Failure& failure) {
        // Just a Failure becomes text; another kind of exception would escape and fail the test.
        result.failure = failure.what();
    }
    // This comes after the catch, so paths handed over before a failure would show up as well. The
    // tests that expect no paths rely on it.
    result.paths = std::move(sink.paths);
    return result;
}

// The centre is (10,20) and the major axis reaches (30,0) from there, so ratio 0.5 gives half axes
// of 30 and 15. The default parameters run from 0 to 2 pi, the whole ellipse.
Groups Ellipse(const char* ratio, const char* start = "0", const char* end = "6.283185307179586") {
    return {{"8", "0"},  {"10", "10"}, {"20", "20"},  {"30", "0"},   {"11", "30"},
            {"21", "0"}, {"31", "0"},  {"40", ratio}, {"41", start}, {"42", end}};
}

// Numbers are passed as text and go in unchecked, which lets a test write "nan" or a wrong number
// of knots. Knots come before the control points, and each point gets a Z of 0.
Groups Spline(const char* degree, std::vector<const char*> knots,
              std::vector<std::pair<const char*, const char*>> points) {
    Groups g{{"8", "0"}, {"70", "8"}, {"71", degree}};
    for (const char* k : knots) g.push_back({"40", k});
    for (const auto& [x, y] : points) {
        g.push_back({"10", x});
        g.push_back({"20", y});
        g.push_back({"30", "0"});
    }
    return g;
}

TEST(CurveEntities, AnEllipseIsOneClosedPathOfArcs) {
    const Result r = Flatten(Drawing(Entity("ELLIPSE", Ellipse("0.5"))));
    ASSERT_EQ(r.failure, "");
    ASSERT_EQ(r.paths.size(), 1u);
    const Path& p = r.paths[0];
    EXPECT_TRUE(p.closed);
    // Parameter 0 is the end of the major axis: 10 + 30 = 40 at y 20. The path must start and end
    // exactly there.
    EXPECT_EQ(p.segments.front().start, (Point{40, 20}));
    EXPECT_EQ(p.segments.back().end, (Point{40, 20}));
    // The drawing holds one curve, so the report's total must equal this path's segments.
    EXPECT_EQ(r.report.curvePieces, static_cast<std::int64_t>(p.segments.size()));
    EXPECT_TRUE(curves::testing::Chained(p.segments));
    for (const Segment& s : p.segments) EXPECT_EQ(s.kind, Segment::Kind::Arc);
}

TEST(CurveEntities, ASplineRunsFromItsFirstToItsLastControlPoint) {
    // Five control points of degree 3 need 5 + 3 + 1 = 9 knots. The four equal knots at each end
    // make the curve start and end on its outer control points.
    const Result r = Flatten(Drawing(Entity(
        "SPLINE", Spline("3", {"0", "0", "0", "0", "1", "2", "2", "2", "2"},
                         {{"0", "0"}, {"10", "10"}, {"20", "-5"}, {"30", "10"}, {"40", "0"}}))));
    ASSERT_EQ(r.failure, "");
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_EQ(r.paths[0].segments.front().start, (Point{0, 0}));
    EXPECT_EQ(r.paths[0].segments.back().end, (Point{40, 0}));
    EXPECT_FALSE(r.paths[0].closed);
    // The inner knot 1 divides the curve into two spans, and the fit is expected to need more than
    // one piece for each.
    EXPECT_GT(r.report.curvePieces, 2);
    EXPECT_TRUE(r.report.skipped.empty());
}

TEST(CurveEntities, ACircleInAnUnevenlyScaledBlockIsAnEllipse) {
    const std::string blocks = orvalia::testing::Pairs({{"0", "SECTION"},
                                                        {"2", "BLOCKS"},
                                                        {"0", "BLOCK"},
                                                        {"2", "B"},
                                                        {"10", "0"},
                                                        {"20", "0"},
                                                        {"0", "CIRCLE"},
                                                        {"8", "0"},
                                                        {"10", "0"},
                                                        {"20", "0"},
                                                        {"40", "10"},
                                                        {"0", "ENDBLK"},
                                                        {"0", "ENDSEC"}});
    // The block's circle has radius 10 about the origin. Scaled by 3 in x and 1 in y and placed at
    // (100,0), it spans 100 - 30 = 70 to 130 in x and -10 to 10 in y.
    const std::string insert = Entity(
        "INSERT", {{"8", "0"}, {"2", "B"}, {"10", "100"}, {"20", "0"}, {"41", "3"}, {"42", "1"}});
    const Result r = Flatten(blocks + Drawing(insert));
    ASSERT_EQ(r.failure, "");
    ASSERT_EQ(r.paths.size(), 1u);
    // The limits start beyond the expected shape on the wrong side, so the first point replaces
    // them all.
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (const Segment& s : r.paths[0].segments)
        for (const Point& q : curves::testing::Along(s, 16)) {
            min_x = std::min(min_x, q.x);
            max_x = std::max(max_x, q.x);
            min_y = std::min(min_y, q.y);
            max_y = std::max(max_y, q.y);
        }
    // The margin equals the 0.002 mm fit named in the message that AFitBeyondMaxSegmentsFails
    // expects.
    EXPECT_NEAR(min_x, 70, 0.002);
    EXPECT_NEAR(max_x, 130, 0.002);
    EXPECT_NEAR(min_y, -10, 0.002);
    EXPECT_NEAR(max_y, 10, 0.002);
    EXPECT_TRUE(r.paths[0].closed);
}

TEST(CurveEntities, BadCurvesFailNamingTheirLine) {
    // Each case pairs a broken entity with a part of the message it must cause, so the wording
    // around that part may change. Where the other values matter they are kept valid: the knot
    // count case has 3 knots where 2 + 1 + 1 = 4 are needed, and its knots do not decrease.
    const struct {
        const char* name;
        std::string entity;
        const char* message;
    } cases[] = {
        {"ellipse ratio 0", Entity("ELLIPSE", Ellipse("0")), "ELLIPSE at line 5: the ratio"},
        {"ellipse ratio above 1", Entity("ELLIPSE", Ellipse("1.5")),
         "ELLIPSE at line 5: the ratio"},
        {"spline degree 0",
         Entity("SPLINE", Spline("0", {"0", "1", "2"}, {{"0", "0"}, {"1", "1"}})),
         "SPLINE at line 5: degree 0"},
        {"spline knots decreasing",
         Entity("SPLINE", Spline("1", {"0", "0", "2", "1"}, {{"0", "0"}, {"1", "1"}})),
         "SPLINE at line 5: the knots decrease"},
        {"spline knot count",
         Entity("SPLINE", Spline("1", {"0", "0", "1"}, {{"0", "0"}, {"1", "1"}})),
         "SPLINE at line 5: 3 knots where 2 control points of degree 1 need 4"},
        {"spline count lies",
         Entity("SPLINE",
                [] {
                    Groups g = Spline("1", {"0", "0", "1", "1"}, {{"0", "0"}, {"1", "1"}});
                    // The spline is sound until this group declares 5 control points where 2 are
                    // given.
                    g.push_back({"73", "5"});
                    return g;
                }()),
         "SPLINE at line 5: says it has 5 control points but has 2"},
        {"spline Y before X", Entity("SPLINE", {{"71", "1"}, {"20", "1"}}), "Y or Z comes before"},
        {"spline NaN",
         Entity("SPLINE", Spline("1", {"0", "0", "1", "1"}, {{"0", "nan"}, {"1", "1"}})), "line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Flatten(Drawing(c.entity));
        EXPECT_THAT(r.failure, ::testing::HasSubstr(c.message));
        // A curve that fails must not leave a partial path in the sink.
        EXPECT_TRUE(r.paths.empty());
    }
}

TEST(CurveEntities, AMillionControlPointsIsRefusedWhileReading) {
    // There are no knots here, yet the expected message is about size. The refusal therefore has
    // to come before the knot count is checked.
    Groups g{{"8", "0"}, {"71", "3"}};
    for (int i = 0; i < 1'000'000; ++i) {
        g.push_back({"10", "1"});
        g.push_back({"20", "2"});
        g.push_back({"30", "0"});
    }
    const Result r = Flatten(Drawing(Entity("SPLINE", g)));
    EXPECT_THAT(r.failure, ::testing::HasSubstr("the SPLINE at line 5 holds more than"));
}

TEST(CurveEntities, AFitBeyondMaxSegmentsFails) {
    // The ellipse needs more than five pieces at this tolerance, so the limit is reached during
    // the fit of a single curve.
    const Result r = Flatten(Drawing(Entity("ELLIPSE", Ellipse("0.2"))), 5);
    EXPECT_THAT(r.failure, ::testing::HasSubstr("more than 5 segments and block copies, at the "
                                                "ELLIPSE at line 5 fitted within 0.002 mm"));
    // The message must also name the option that sets the limit.
    EXPECT_THAT(r.failure, ::testing::HasSubstr("--max-segments"));
    EXPECT_TRUE(r.paths.empty());
}

}  // namespace
}  // namespace orvalia::cam
