/*
 * Runs whole drawings through planning and compares what comes out with what went in. Drawings go
 * either to PlanPaths in one call or to a PlanningSink path by path, where Finish must come before
 * the final report is read. The helpers judge the planned paths by themselves, recomputing
 * lengths, coverage and containment, so that the plan's own report is checked and not merely
 * believed. Later tests cover degenerate input, drawings large enough to be split among threads,
 * and the curve index by which such drawings are laid out.
 */
#include "cam/toolpath/plan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cam/toolpath/containment.h"
#include "cam/toolpath/geometry.h"
#include "cam/toolpath/stretches.h"
#include "cam/toolpath/toolpath_fixtures.h"
#include "platform/failure.h"

namespace orvalia::cam {
namespace {

double TotalLength(const std::vector<Path>& paths) {
    double sum = 0;
    for (const Path& p : paths) sum += Length(p);
    return sum;
}

// Tries every segment of every path, which makes ExpectSameCuts grow with the square of the
// drawing. With no paths at all the result stays at 1e300, so an empty plan cannot pass as
// covering anything.
double DistanceToPaths(const std::vector<Path>& paths, Point p) {
    double best = 1e300;
    for (const Path& path : paths)
        for (const Segment& s : path.segments) best = std::min(best, NearestOn(s, p).distance);
    return best;
}

// The planned paths cut what the drawing cuts: the same length, every piece's points on the
// plan and every planned piece's points on the drawing, each path a chain of pieces.
void ExpectSameCuts(const std::vector<Path>& drawing, const std::vector<Path>& planned) {
    const double length = TotalLength(drawing);
    // Coverage alone would not notice a piece cut twice, as its points still lie on the drawing;
    // the total length does. For 10,000 mm the tolerance is 0.02 mm.
    EXPECT_NEAR(TotalLength(planned), length, 0.01 + 1e-6 * length);
    for (const Path& path : planned) {
        // Neighbouring pieces must share the very same point, not merely a close one. A failed
        // ASSERT leaves only this function; the calling test goes on.
        for (std::size_t k = 1; k < path.segments.size(); ++k)
            ASSERT_EQ(path.segments[k].start, path.segments[k - 1].end);
        if (path.closed) {
            ASSERT_EQ(path.segments.back().end, path.segments.front().start);
        }
    }
    // Both directions are needed: from the drawing to the plan finds pieces that were lost, from
    // the plan to the drawing finds pieces that were invented or moved.
    for (const auto& [from, to] : {std::pair{&drawing, &planned}, std::pair{&planned, &drawing}})
        for (const Path& path : *from)
            for (const Segment& s : path.segments)
                for (double at : {0.0, 0.3, 0.5, 1.0})
                    ASSERT_LT(DistanceToPaths(*to, PointAt(s, at)), 1e-6);
}

struct Counts {
    std::size_t holes = 0, wrong = 0;
};
// Checked apart from the plan's own report: a hole is wrong when it comes after its outline.
Counts HolesAfterOutline(const std::vector<Path>& planned) {
    // The parents are worked out anew on the planned paths, where an index is also the place in
    // the cutting order.
    const std::vector<std::size_t> parent = ContainingContours(planned);
    Counts counts;
    for (std::size_t c = 0; c < planned.size(); ++c) {
        if (parent[c] == kNoContour) continue;
        ++counts.holes;
        // If parent[5] is 3, the outline was cut at place 3 and its hole only at place 5. Checking
        // the direct parent suffices, since with every link in order the whole chain of nesting
        // is.
        if (parent[c] < c) ++counts.wrong;
    }
    return counts;
}

struct Drawing {
    const char* name;
    // A plain function pointer, to which the lambdas below convert because they capture nothing; a
    // drawing is built only when a test asks for it.
    std::vector<Path> (*make)();
    std::size_t contours;
    std::size_t holes;
};

// A plate is one outline around its holes, hence 201 contours for 200 holes. A part of the nest is
// four contours, an outline with three holes, so 50 parts give 200 and 150.
const Drawing kDrawings[] = {
    {"plate of 200 holes", [] { return fixtures::Plate(200, 11); }, 201, 200},
    {"nest of 50 parts", [] { return fixtures::Nest(50, 12); }, 200, 150},
    {"1000 lines", [] { return fixtures::Lines(1000, 13); }, 1000, 0},
};

TEST(Plan, CutsHolesFirstEveryPieceOnceAndWithinFivePercentOfTheReference) {
    for (const Drawing& d : kDrawings) {
        SCOPED_TRACE(d.name);
        const std::vector<Path> drawing = d.make();
        PlanOptions options;
        options.order = Order::Shortest;
        const Plan plan = PlanPaths(drawing, options);
        EXPECT_EQ(plan.report.contours, d.contours);
        EXPECT_EQ(plan.report.holes, d.holes);
        EXPECT_EQ(plan.report.holesBeforeOutline, d.holes);
        const Counts counts = HolesAfterOutline(plan.paths);
        EXPECT_EQ(counts.holes, d.holes);
        EXPECT_EQ(counts.wrong, 0u);
        ExpectSameCuts(drawing, plan.paths);
        EXPECT_NEAR(plan.report.cutLength, TotalLength(drawing), 1e-6 * TotalLength(drawing));

        // The reference tours the joined contours, without holes first and without a budget.
        const double reference = fixtures::ReferenceRapid(plan.paths);
        // The reference need not put holes first, so it may take short cuts that the plan is
        // denied; the 5 percent has to cover that as well. A reference of 1000 mm allows 1050 mm.
        EXPECT_LE(plan.report.rapidLength, reference * 1.05);
        EXPECT_LT(plan.report.rapidLength, plan.report.rapidLengthUnplanned);
        // Keeps the ratio in the test's report for comparison between runs; nothing is checked
        // here.
        RecordProperty(std::string(d.name) + " planned/reference",
                       std::to_string(plan.report.rapidLength / reference));
        std::printf("%s: planned %.1f mm, reference %.1f mm (%.3f), drawing order %.1f mm\n",
                    d.name, plan.report.rapidLength, reference, plan.report.rapidLength / reference,
                    plan.report.rapidLengthUnplanned);
    }
}

TEST(Plan, InFileOrderChangesNothing) {
    const std::vector<Path> drawing = fixtures::Nest(5, 3);
    const Plan plan = PlanPaths(drawing, {});
    ASSERT_EQ(plan.paths.size(), drawing.size());
    for (std::size_t k = 0; k < drawing.size(); ++k) {
        ASSERT_EQ(plan.paths[k].segments.size(), drawing[k].segments.size());
        EXPECT_EQ(plan.paths[k].segments.front().start, drawing[k].segments.front().start);
    }
    // Exact equality is right here: with the order unchanged, both figures are the length of the
    // same tour.
    EXPECT_EQ(plan.report.rapidLength, plan.report.rapidLengthUnplanned);
}

TEST(Plan, ClimbAndConventionalTurnOutlinesAndHolesOppositeWays) {
    // The two holes turn opposite ways, so whichever direction is asked for, one of them has to be
    // reversed and the other left alone.
    const std::vector<Path> drawing{fixtures::Rectangle(0, 0, 100, 50),
                                    fixtures::ReversedPiece(fixtures::Circle({20, 20}, 5)),
                                    fixtures::Circle({60, 20}, 5)};
    struct Case {
        Direction direction;
        int outline, hole;  // the sign of the signed area wanted
    };
    for (const Case& c : {Case{Direction::Climb, -1, 1}, Case{Direction::Conventional, 1, -1}}) {
        SCOPED_TRACE(std::string(KeyOf(c.direction)));
        PlanOptions options;
        options.order = Order::Shortest;
        options.direction = c.direction;
        const Plan plan = PlanPaths(drawing, options);
        // The plan may have changed the order, so outlines and holes are told apart by the planned
        // paths and not by their index in the drawing.
        const std::vector<std::size_t> parent = ContainingContours(plan.paths);
        for (std::size_t k = 0; k < plan.paths.size(); ++k) {
            const double area = SignedArea(plan.paths[k]);
            EXPECT_EQ(area > 0 ? 1 : -1, parent[k] == kNoContour ? c.outline : c.hole) << k;
        }
    }
}

TEST(Plan, StartsFromTheStartPointGiven) {
    const std::vector<Path> drawing{fixtures::Circle({0, 0}, 1), fixtures::Circle({100, 0}, 1)};
    PlanOptions options;
    options.order = Order::Shortest;
    options.start = {120, 0};
    const Plan plan = PlanPaths(drawing, options);
    ASSERT_EQ(plan.paths.size(), 2u);
    // From x = 120 the nearest point is the right end of the second circle, 19 away. A closed
    // contour is left where it was entered, so the tool goes on from x = 101 to x = 1 on the first
    // circle, another 100.
    EXPECT_EQ(plan.paths.front().segments.front().start, (Point{101, 0}));
    EXPECT_NEAR(plan.report.rapidLength, 19 + 100, 1e-9);
}

TEST(Plan, ChoicesRoundTripThroughTheirKeys) {
    for (const auto& c : OrderChoices()) EXPECT_EQ(ParseOrder(c.key), c.value);
    for (const auto& c : DirectionChoices()) EXPECT_EQ(ParseDirection(c.key), c.value);
    // An unknown key gives no value at all, not some default order or direction.
    EXPECT_FALSE(ParseOrder("fastest"));
    EXPECT_FALSE(ParseDirection("Climb"));
}

TEST(PlanningSink, InFileOrderPassesPathsOnAsTheyCome) {
    struct Collect : PathSink {
        std::vector<Path> paths;
        void Add(Path&& p) override { paths.push_back(std::move(p)); }
    } collect;
    // The planner keeps to file order with default options and writes into collect, which is
    // declared first and so outlives it.
    PlanningSink sink({}, collect);
    sink.Add(fixtures::Circle({10, 0}, 1));
    // Checked before Finish: in file order nothing needs to be known about later paths, so nothing
    // is held back.
    EXPECT_EQ(collect.paths.size(), 1u);
    sink.Add(fixtures::Circle({20, 0}, 1));
    sink.Finish();
    EXPECT_EQ(collect.paths.size(), 2u);
    // Each circle starts at its right end: 11 from the origin to the first, then 10 from x = 11 to
    // x = 21.
    EXPECT_DOUBLE_EQ(sink.Report().rapidLength, 11 + 10);
    EXPECT_EQ(sink.Report().contours, 2u);
}

TEST(PlanningSink, PlansWhatItHeldWhenFinished) {
    struct Collect : PathSink {
        std::vector<Path> paths;
        void Add(Path&& p) override { paths.push_back(std::move(p)); }
    } collect;
    PlanOptions options;
    options.order = Order::Shortest;
    PlanningSink sink(options, collect);
    // The loop keeps the temporary plate alive until it ends, so its paths can be moved out one by
    // one.
    for (Path& p : fixtures::Plate(20, 5)) sink.Add(std::move(p));
    // The shortest order may begin with the path that arrives last, so nothing may go out before
    // Finish.
    EXPECT_TRUE(collect.paths.empty());
    sink.Finish();
    EXPECT_EQ(collect.paths.size(), 21u);
    EXPECT_EQ(sink.Report().holesBeforeOutline, 20u);
}

}  // namespace
}  // namespace orvalia::cam

namespace orvalia::cam {
namespace {

TEST(Plan, BadInputGivesASoundPlan) {
    std::vector<Path> nested;
    // The squares shrink by half a millimetre on each side, from 1000 mm down to 1 mm for k = 999,
    // so no two coincide.
    for (int k = 0; k < 1000; ++k) {
        const double d = 0.5 * k;
        nested.push_back(fixtures::Rectangle(d, d, 1000 - d, 1000 - d));
    }
    // Shuffled, so that the drawing's order gives no hint of which square lies in which.
    fixtures::Random(8).Shuffle(nested);
    std::vector<Path> coincident;
    fixtures::Random random(9);
    // Every piece has an end at the origin, which makes a great many distances exactly zero and
    // leaves ties everywhere.
    for (int k = 0; k < 2000; ++k)
        coincident.push_back(fixtures::Piece(
            Segment::MakeLine({0, 0}, {random.Uniform(-100, 100), random.Uniform(-100, 100)})));
    struct Case {
        const char* name;
        std::vector<Path> drawing;
        std::size_t holes;
    };
    // Expected holes: all 1000 squares but the outermost lie in another. Of the zero-length pieces
    // only the one at (1, 1) counts, not the one on the square's corner. Both overlapping lines
    // lie within their rectangle.
    const Case cases[] = {
        {"contours nested 1000 deep", nested, 999},
        {"2000 pieces from one point", coincident, 0},
        {"zero-length pieces",
         {fixtures::Piece(Segment::MakeLine({1, 1}, {1, 1})), fixtures::Rectangle(0, 0, 5, 5),
          fixtures::Piece(Segment::MakeLine({0, 0}, {0, 0}))},
         1},
        {"overlapping pieces",
         {fixtures::Piece(Segment::MakeLine({0, 0}, {10, 0})),
          fixtures::Piece(Segment::MakeLine({2, 0}, {12, 0})), fixtures::Rectangle(-1, -1, 13, 1)},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanOptions options;
        options.order = Order::Shortest;
        const Plan plan = PlanPaths(c.drawing, options);
        ExpectSameCuts(c.drawing, plan.paths);
        EXPECT_EQ(plan.report.holes, c.holes);
        EXPECT_EQ(plan.report.holesBeforeOutline, c.holes);
        EXPECT_EQ(HolesAfterOutline(plan.paths).wrong, 0u);
    }
}

TEST(Plan, RefusesAStartThatIsNoPoint) {
    PlanOptions options;
    options.order = Order::Shortest;
    // From an infinite start every contour is infinitely far away, so none could be chosen as
    // nearest; planning must throw instead of returning some order.
    options.start = {std::numeric_limits<double>::infinity(), 0};
    EXPECT_THROW(PlanPaths({fixtures::Circle({0, 0}, 1)}, options), Failure);
}

}  // namespace
}  // namespace orvalia::cam

namespace orvalia::cam {
namespace {

// A closed contour entered at a later vertex starts there: its segments rotate, none is lost.
TEST(Plan, EntersAClosedContourAtAnyOfItsVertices) {
    const std::vector<Path> drawing{fixtures::Rectangle(10, 10, 20, 20)};
    PlanOptions options;
    options.order = Order::Shortest;
    // The nearest point of the square is its corner (20, 20), the root of 50 or about 7.07 away.
    options.start = {25, 25};
    const Plan plan = PlanPaths(drawing, options);
    ASSERT_EQ(plan.paths.size(), 1u);
    // Entering at a vertex splits no side: four segments go in and four come out, where an entry
    // within a side would need a fifth.
    ASSERT_EQ(plan.paths[0].segments.size(), 4u);
    EXPECT_EQ(plan.paths[0].segments.front().start, (Point{20, 20}));
    EXPECT_EQ(plan.paths[0].segments.back().end, (Point{20, 20}));
    EXPECT_NEAR(plan.report.rapidLength, std::hypot(5, 5), 1e-12);
    ExpectSameCuts(drawing, plan.paths);
}

}  // namespace
}  // namespace orvalia::cam

namespace orvalia::cam {
namespace {

// A drawing of more contours than the caches hold is laid out by place before it is planned:
// still every piece once and every hole first.
TEST(Plan, LaysOutALargeDrawingByPlaceAndStillCutsHolesFirst) {
    const std::vector<Path> drawing = fixtures::Nest(2500, 21);
    PlanOptions options;
    options.order = Order::Shortest;
    const Plan plan = PlanPaths(drawing, options);
    EXPECT_EQ(plan.paths.size(), 10'000u);
    EXPECT_EQ(plan.report.holes, 7'500u);
    EXPECT_EQ(plan.report.holesBeforeOutline, plan.report.holes);
    const Counts counts = HolesAfterOutline(plan.paths);
    EXPECT_EQ(counts.holes, plan.report.holes);
    EXPECT_EQ(counts.wrong, 0u);
    // Only the lengths are compared here; ExpectSameCuts would measure samples of all 10,000
    // contours against all the others.
    const double length = TotalLength(drawing);
    EXPECT_NEAR(TotalLength(plan.paths), length, 0.01 + 1e-6 * length);
    EXPECT_LT(plan.report.rapidLength, plan.report.rapidLengthUnplanned);
}

struct Collect : PathSink {
    std::vector<Path> paths;
    void Add(Path&& p) override { paths.push_back(std::move(p)); }
};

// Takes the stretches as runs into the collection, and each run's paths one by one there.
struct CollectRuns : RunSink {
    // Both sinks fill the same collection, so plans handed on either way can be compared path by
    // path. The collection must outlive this sink, which keeps a reference.
    explicit CollectRuns(Collect& to) : to(to) {}
    struct Held : Run {
        std::vector<Path> paths;
    };
    // May run on several threads at once. It touches only its own arguments and the counter, which
    // is therefore atomic, and mutable because the method is const.
    std::unique_ptr<Run> Prepare(std::vector<Path>&& paths) const override {
        auto held = std::make_unique<Held>();
        held->paths = std::move(paths);
        ++prepared;
        return held;
    }
    void Add(std::unique_ptr<Run>&& run) override {
        // The cast holds because the runs given to this sink come from its own Prepare, which
        // makes nothing but Held.
        for (Path& p : static_cast<Held&>(*run).paths) to.paths.push_back(std::move(p));
    }
    Collect& to;
    mutable std::atomic<std::size_t> prepared = 0;
};

// A large drawing's tour is planned in stretches on several threads: the program is the same
// on one thread as on any number, through the planning sink too, with its stretches handed on
// path by path or as runs prepared on the threads that toured them.
TEST(Plan, ALargeDrawingIsPlannedTheSameOnOneThreadAsOnMany) {
    // Enough stretches for them to be prepared as runs: four contours a part.
    constexpr std::size_t kParts = 6200, kContours = 4 * kParts;
    const std::vector<Path> drawing = fixtures::Nest(kParts, 22);
    std::vector<Plan> plans;
    // One thread comes first on purpose: that plan ends up at the front and is the one the others
    // are measured against.
    for (std::size_t threads : {1, 3, 8}) {
        PlanOptions options;
        options.order = Order::Shortest;
        options.threads = threads;
        plans.push_back(PlanPaths(drawing, options));
    }
    // Four more plans, now through the sink, with and without runs and with two thread settings,
    // bringing the total to seven.
    for (const bool runs : {false, true}) {
        for (const std::size_t threads : {0, 1}) {
            PlanOptions options;
            options.order = Order::Shortest;
            options.threads = threads;
            Collect collect;
            CollectRuns collectRuns(collect);
            PlanningSink sink(options, collect);
            // Set before the first path is added, so that the sink knows where its stretches go
            // before any is planned.
            if (runs) sink.HandRunsTo(collectRuns);
            // Copies each path, since the drawing is needed whole again in the next round.
            for (Path p : drawing) sink.Add(std::move(p));
            sink.Finish();
            // One run a stretch. The division rounds down because left-over contours make no
            // stretch of their own; without a run sink Prepare must not be called at all.
            EXPECT_EQ(collectRuns.prepared, runs ? kContours / kStretchContours : 0);
            Plan streamed;
            streamed.paths = std::move(collect.paths);
            streamed.report = sink.Report();
            plans.push_back(std::move(streamed));
        }
    }
    const Plan& one = plans.front();
    EXPECT_EQ(one.paths.size(), kContours);
    EXPECT_EQ(one.report.holesBeforeOutline, 3 * kParts);
    // Checked on the first plan only; the others are shown below to be equal to it.
    EXPECT_EQ(HolesAfterOutline(one.paths).wrong, 0u);
    for (std::size_t k = 1; k < plans.size(); ++k) {
        SCOPED_TRACE(k);
        const Plan& other = plans[k];
        ASSERT_EQ(other.paths.size(), one.paths.size());
        for (std::size_t c = 0; c < one.paths.size(); ++c) {
            const Path &a = one.paths[c], &b = other.paths[c];
            ASSERT_EQ(a.closed, b.closed) << c;
            ASSERT_EQ(a.segments.size(), b.segments.size()) << c;
            for (std::size_t s = 0; s < a.segments.size(); ++s) {
                const Segment &x = a.segments[s], &y = b.segments[s];
                // Coordinates are compared with ==, as the program must not differ even in the
                // last bit.
                ASSERT_TRUE(x.kind == y.kind && x.start == y.start && x.end == y.end &&
                            x.centre == y.centre && x.ccw == y.ccw)
                    << c << " " << s;
            }
        }
        // Floating-point sums depend on the order of adding, so totals built up in whatever order
        // the threads finished could fail these exact comparisons.
        EXPECT_EQ(other.report.rapidLength, one.report.rapidLength);
        EXPECT_EQ(other.report.rapidLengthUnplanned, one.report.rapidLengthUnplanned);
        EXPECT_EQ(other.report.cutLength, one.report.cutLength);
        EXPECT_EQ(other.report.holes, one.report.holes);
        EXPECT_EQ(other.report.holesBeforeOutline, one.report.holesBeforeOutline);
        EXPECT_EQ(other.report.contours, one.report.contours);
    }
}

// Consecutive places along the curve are neighbouring cells, and every cell has one place.
TEST(Geometry, HilbertIndexVisitsEveryCellOnceByNeighbouringSteps) {
    constexpr int kSide = 64;  // cells of a frame 65,535 wide: 1,024 grid steps each
    const Box frame{0, 0, 65535, 65535};
    std::vector<std::pair<std::uint64_t, Point>> cells;
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y) {
            const Point p{x * 1024.0, y * 1024.0};
            cells.push_back({HilbertIndex(p, frame), p});
        }
    // One point stands for each of the 4096 cells; sorting by index turns them into the walk along
    // the curve.
    std::sort(cells.begin(), cells.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 1; k < cells.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(cells[k - 1].first, cells[k].first);
        // The sum of both differences is 1024 only for a step to a side neighbour; a diagonal step
        // would give 2048.
        EXPECT_EQ(std::abs(cells[k].second.x - cells[k - 1].second.x) +
                      std::abs(cells[k].second.y - cells[k - 1].second.y),
                  1024.0);
    }
    // The textbook walk, level by level with its turns, gives the same places: the layout of a
    // large drawing, and so its tour, depends on them to the bit.
    auto textbook = [](std::uint32_t x, std::uint32_t y) {
        std::uint64_t d = 0;
        for (std::uint32_t s = 1u << 15; s > 0; s >>= 1) {
            const std::uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
            // The quadrants are numbered in walking order: (rx, ry) of (0, 0), (0, 1), (1, 1) and
            // (1, 0) give 0, 1, 2 and 3. Each one passed over counts for its s * s cells.
            d += std::uint64_t{s} * s * ((3 * rx) ^ ry);
            if (ry == 0) {
                // The subtraction may wrap, which does no harm as later levels look only at bits
                // below s. With s = 4 and x = 5 it gives -2 modulo 2^32, whose low two bits are 2,
                // the mirror image of x's low bits, 1.
                if (rx == 1) x = s - 1 - x, y = s - 1 - y;
                std::swap(x, y);
            }
        }
        return d;
    };
    std::size_t different = 0;
    // Both steps are odd, so the samples, about half a million, vary in the low bits as well as
    // the high ones. The frame is 65,535 wide, so one unit is one grid step and the doubles stand
    // for the same integers the walk gets.
    for (std::uint32_t x = 0; x < 65536; x += 97)
        for (std::uint32_t y = 0; y < 65536; y += 89)
            different += HilbertIndex({double(x), double(y)}, frame) != textbook(x, y);
    EXPECT_EQ(different, 0u);
    // Outside the frame, and NaN, land on its edge instead of wrapping round.
    EXPECT_EQ(HilbertIndex({-5, -5}, frame), HilbertIndex({0, 0}, frame));
    EXPECT_EQ(HilbertIndex({1e9, 0}, frame), HilbertIndex({65535, 0}, frame));
    EXPECT_EQ(HilbertIndex({std::nan(""), 0}, frame), HilbertIndex({0, 0}, frame));
}

}  // namespace
}  // namespace orvalia::cam
