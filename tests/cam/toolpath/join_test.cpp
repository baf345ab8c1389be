/*
 * Feeds small hand-made pieces and large generated sheets to the join and checks the contours that
 * come out. Pieces go in either all at once through JoinPaths or one by one through a Joiner,
 * where Add only collects, Finish joins and reports bad input, and Release may follow once the
 * contours are taken. The checks rest on what joining must keep: the number of segments, nearly
 * the total length, and exact contact between neighbouring segments. Large sheets are also joined
 * with several thread counts, and the results have to agree exactly with those of one thread.
 */
#include "cam/toolpath/join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cam/toolpath/containment.h"
#include "cam/toolpath/geometry.h"
#include "cam/toolpath/parallel.h"
#include "cam/toolpath/toolpath_fixtures.h"
#include "platform/failure.h"

namespace orvalia::cam {
namespace {

using fixtures::Piece;

Path Line(Point a, Point b, std::string layer = "0") {
    return Piece(Segment::MakeLine(a, b), std::move(layer));
}

// Segments are counted rather than paths because joining changes the number of paths. An equal
// count before and after shows that no piece was dropped, split or used twice.
std::size_t Segments(const std::vector<Path>& paths) {
    std::size_t n = 0;
    for (const Path& p : paths) n += p.segments.size();
    return n;
}

void ExpectChains(const std::vector<Path>& paths) {
    for (const Path& p : paths) {
        ASSERT_FALSE(p.segments.empty());
        for (std::size_t k = 1; k < p.segments.size(); ++k)
            ASSERT_EQ(p.segments[k].start, p.segments[k - 1].end);
        // A closed contour has no extra closing segment; its last segment must itself end exactly
        // on the first one's start.
        if (p.closed) {
            ASSERT_EQ(p.segments.back().end, p.segments.front().start);
        }
    }
}

// The last two numbers are the contours expected after joining, not properties of the pieces.
struct Case {
    const char* name;
    std::vector<Path> pieces;
    JoinOptions options;
    std::size_t closed, open;
};

std::vector<Case> Cases() {
    const Point a{0, 0}, b{10, 0}, c{10, 10}, d{0, 10};
    // The default tolerance is bracketed from both sides: a gap of 0.0005 joins and one of 0.002
    // does not. Two rules are easy to miss. A line drawn twice becomes one closed contour, out and
    // back, while a piece of no length lying alone stays open although its ends coincide. The
    // cases around the origin have gaps of 0.0008 and about 0.00085, with the two ends on opposite
    // sides of zero.
    return {
        {"a square of reversed, shuffled lines",
         {Line(c, b), Line(d, c), Line(a, b), Line(a, d)},
         {},
         1,
         0},
        {"ends within the tolerance", {Line(a, b), Line({10.0005, 0}, {20, 0})}, {}, 0, 1},
        {"ends beyond the tolerance", {Line(a, b), Line({10.002, 0}, {20, 0})}, {}, 0, 2},
        {"a wider tolerance", {Line(a, b), Line({10.002, 0}, {20, 0})}, {0.01, false}, 0, 1},
        {"across layers", {Line(a, b, "A"), Line(b, c, "B")}, {}, 0, 1},
        {"one layer at a time", {Line(a, b, "A"), Line(b, c, "B")}, {kJoinTolerance, true}, 0, 2},
        {"a square with a tail at a corner closes the square",
         {Line(a, b), Line(b, c), Line(c, d), Line(d, a), Line(c, {20, 20})},
         {},
         1,
         1},
        {"two triangles touching at one vertex",
         {Line(a, {10, 10}), Line({10, 10}, {0, 20}), Line({0, 20}, a), Line({10, 10}, {20, 0}),
          Line({20, 0}, {20, 20}), Line({20, 20}, {10, 10})},
         {},
         2,
         0},
        {"a line drawn twice", {Line(a, b), Line(a, b)}, {}, 1, 0},
        {"zero-length pieces on a square and alone",
         {Line(a, b), Line(b, b), Line(b, c), Line(c, d), Line(d, d), Line(d, a),
          Line({50, 50}, {50, 50})},
         {},
         1,
         1},
        {"a circle of two half arcs, one reversed",
         {Piece(Segment::MakeArc({5, 0}, {-5, 0}, {0, 0}, true)),
          Piece(Segment::MakeArc({5, 0}, {-5, 0}, {0, 0}, false))},
         {},
         1,
         0},
        {"ends either side of the origin",
         {Line({-10, 0}, {-0.0004, 0}), Line({0.0004, 0}, {10, 0})},
         {},
         0,
         1},
        {"ends across a corner of the origin",
         {Line({-10, -10}, {-0.0003, -0.0003}), Line({0.0003, 0.0003}, {10, 10})},
         {},
         0,
         1},
        {"ends far out, exactly met",
         {Line({1e300, 0}, {1e300, 1}), Line({1e300, 1}, {1e300, 2}),
          Line({-1e300, -1e300}, {-1e300, 1})},
         {0, false},
         0,
         2},
        {"a closed path stays as it is", {fixtures::Rectangle(0, 0, 5, 5), Line(a, b)}, {}, 1, 1},
        {"an open path that returns to its start",
         {Path{{Segment::MakeLine(a, b), Segment::MakeLine(b, c), Segment::MakeLine(c, a)},
               "0",
               false}},
         {},
         1,
         0},
    };
}

// The same path to the bit: layer, sense, every segment.
::testing::AssertionResult SamePath(const Path& a, const Path& b) {
    // The segment counts must be compared before the loop, which indexes both paths with the same
    // number.
    if (a.layer != b.layer || a.closed != b.closed || a.segments.size() != b.segments.size())
        return ::testing::AssertionFailure() << "layer, closing or segment count differ";
    for (std::size_t s = 0; s < a.segments.size(); ++s) {
        const Segment &x = a.segments[s], &y = b.segments[s];
        // Centre and sense are compared for lines as well as arcs, so the join may not alter them
        // even where they do not affect the shape.
        if (!(x.kind == y.kind && x.start == y.start && x.end == y.end && x.centre == y.centre &&
              x.ccw == y.ccw))
            return ::testing::AssertionFailure() << "segment " << s << " differs";
    }
    return ::testing::AssertionSuccess();
}

TEST(Join, MakesContoursOfTouchingPieces) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Path> joined = JoinPaths(c.pieces, c.options);
        ExpectChains(joined);
        std::size_t closed = 0, open = 0;
        for (const Path& p : joined) (p.closed ? closed : open) += 1;
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(open, c.open);
        EXPECT_EQ(Segments(joined), Segments(c.pieces));
        // Lengths may differ slightly because ends within the tolerance are pulled onto one point.
        // In the case at 1e300 the lengths of 1 vanish in rounding, so the order of adding does
        // not matter.
        double before = 0, after = 0;
        for (const Path& p : c.pieces) before += Length(p);
        for (const Path& p : joined) after += Length(p);
        EXPECT_NEAR(after, before, 0.01);
    }
}

TEST(Join, AToleranceNearTheLargestNumberMeetsEveryEnd) {
    // The ends lie at most 2e300 apart, far below each tolerance, so they all count as touching.
    // Twice 1e307 still fits in a double, but twice 1e308 is infinity, so the larger two also
    // exercise arithmetic that overflows.
    for (const double tolerance : {1e307, 1e308, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(tolerance);
        const std::vector<Path> joined =
            JoinPaths({Line({0, 0}, {10, 0}), Line({-1e300, 5}, {1e300, 5})}, {tolerance, false});
        ASSERT_EQ(joined.size(), 1u);
        // Even with all four ends in reach of one another, the two pieces form one open chain and
        // are not closed into a loop.
        EXPECT_FALSE(joined[0].closed);
        EXPECT_EQ(joined[0].segments.size(), 2u);
    }
}

// The arc runs counter-clockwise from (20,0) over (15,5) to (10,0), and the line touches its end.
// To follow the line it must start at (10,0), and only a clockwise sense still takes it over
// (15,5); keeping the old sense would send it through (15,-5).
TEST(Join, ReversesAnArcBySwappingItsSense) {
    const std::vector<Path> joined = JoinPaths(
        {Line({0, 0}, {10, 0}), Piece(Segment::MakeArc({20, 0}, {10, 0}, {15, 0}, true))});
    ASSERT_EQ(joined.size(), 1u);
    ASSERT_EQ(joined[0].segments.size(), 2u);
    const Segment& arc = joined[0].segments[1];
    EXPECT_EQ(arc.start, (Point{10, 0}));
    EXPECT_EQ(arc.end, (Point{20, 0}));
    EXPECT_FALSE(arc.ccw);
    EXPECT_EQ(arc.centre, (Point{15, 0}));
}

TEST(Join, TheNestBecomesItsContours) {
    const std::vector<Path> pieces = fixtures::Nest(50, 12);
    const std::vector<Path> joined = JoinPaths(pieces);
    ExpectChains(joined);
    // Four contours for each of the 50 parts.
    EXPECT_EQ(joined.size(), 200u);
    for (const Path& p : joined) EXPECT_TRUE(p.closed);
    EXPECT_EQ(Segments(joined), Segments(pieces));
}

// A large drawing's contours laid out by place are the same contours, in the order of a Hilbert
// curve through their starts; a small drawing's stay in the order of their first pieces.
TEST(Join, ByPlaceLaysOutTheSameContoursAlongTheCurve) {
    std::vector<Path> tinies = fixtures::Nest(2100, 14);
    // The vector grows by two for every seven places the index advances, so the loop does end, but
    // it also visits some of the pieces it has added itself.
    for (std::size_t k = 0; k < tinies.size(); k += 7) {
        // Pieces of no length where other pieces meet, and some where nothing does.
        const Point at = tinies[k].segments.front().start;
        // The point was copied out beforehand because push_back may move the vector's storage.
        tinies.push_back(Line(at, at));
        tinies.push_back(Line({-50, -1.0 * static_cast<double>(k)}, {-50, -1.0 * k}));
    }
    const struct {
        const char* name;
        std::vector<Path> pieces;
    } cases[] = {
        {"a small nest", fixtures::Nest(50, 12)},
        {"a large nest", fixtures::Nest(2500, 13)},
        {"a large nest with pieces of no length", tinies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Joined without the layout by place, this gives the contours in the order of their first
        // pieces, from which the expected order is built.
        std::vector<Path> expected = JoinPaths(c.pieces);
        if (expected.size() >= kSpatialContours) {
            const Point first = expected.front().segments.front().start;
            // The frame covers only the starts of the contours, not their full extents. It begins
            // at a real start, since a box beginning at zero would take in the origin and shift
            // the indices along the curve.
            Box frame{first.x, first.y, first.x, first.y};
            for (const Path& p : expected) frame.Include(p.segments.front().start);
            std::vector<std::pair<std::uint64_t, std::size_t>> keys;
            for (std::size_t k = 0; k < expected.size(); ++k)
                keys.push_back({HilbertIndex(expected[k].segments.front().start, frame), k});
            // The position is the second half of the key, so contours with the same index on the
            // curve keep the order of their first pieces.
            std::sort(keys.begin(), keys.end());
            std::vector<Path> laid;
            for (const auto& key : keys) laid.push_back(expected[key.second]);
            expected = std::move(laid);
        }
        // Also one by one, what the pieces leave behind given back before the contours are read.
        Joiner joiner({kJoinTolerance, false, true});
        for (Path p : c.pieces) joiner.Add(std::move(p));
        const std::vector<Path> joined = joiner.Finish();
        // The contours are read only after this call, so they must own their segments and not lean
        // on storage held by the joiner.
        joiner.Release();
        ExpectChains(joined);
        ASSERT_EQ(joined.size(), expected.size());
        for (std::size_t k = 0; k < joined.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(SamePath(joined[k], expected[k]));
        }
    }
}

// A large drawing of every kind of piece: parts whose outlines and holes are rings of separate
// pieces, closed paths, frames with a cross inside (junctions of three and four pieces), open
// pieces whose ends meet (loops), pieces of no length on other pieces' ends and apart, in two
// layers.
std::vector<Path> MixedSheet() {
    std::vector<Path> pieces = fixtures::Nest(2100, 21);
    fixtures::Random random(22);
    for (int k = 0; k < 300; ++k) {
        // The groups stand 30 apart in rows of 20, starting at x = 6000: number 19 is at (6570, 0)
        // and number 20 at (6000, 30).
        const double x = 6000 + 30.0 * (k % 20), y = 30.0 * (k / 20);
        const std::string layer = k % 3 == 0 ? "1" : "0";
        pieces.push_back(fixtures::Circle({x, y}, 5, layer));
        const double fx = x + 10, fy = y + 10;
        for (const auto& [a, b] : std::vector<std::pair<Point, Point>>{
                 {{fx, fy}, {fx + 8, fy}},
                 {{fx + 8, fy}, {fx + 8, fy + 8}},
                 {{fx + 8, fy + 8}, {fx, fy + 8}},
                 {{fx, fy + 8}, {fx, fy}},
                 {{fx + 4, fy}, {fx + 4, fy + 8}},
                 {{fx, fy + 4}, {fx + 8, fy + 4}},
                 {{fx + 4, fy + 4}, {fx + 4, fy + 4}},
             })
            pieces.push_back(Line(a, b, layer));
        // Marked open although it ends where it starts; the join is expected to close it.
        Path loop{{Segment::MakeLine({x, y + 20}, {x + 5, y + 20}),
                   Segment::MakeLine({x + 5, y + 20}, {x + 5, y + 25}),
                   Segment::MakeLine({x + 5, y + 25}, {x, y + 20})},
                  layer,
                  false};
        pieces.push_back(std::move(loop));
        pieces.push_back(Line({x - 9, y - 9}, {x - 9, y - 9}, layer));
    }
    // The nest's pieces are still at the front here, so the 400 points are taken from them. This
    // has to come before the shuffle.
    for (std::size_t k = 0; k < 2000; k += 5) {
        const Point at = pieces[k].segments.front().start;
        pieces.push_back(Line(at, at));
    }
    random.Shuffle(pieces);
    return pieces;
}

TEST(Join, ALargeDrawingJoinsAlikeOnOneThreadAndOnMany) {
    const std::vector<Path> pieces = MixedSheet();
    for (const bool perLayer : {false, true}) {
        SCOPED_TRACE(perLayer ? "per layer" : "all layers");
        std::vector<std::vector<Path>> joined;
        std::vector<Extents> extents;
        // The run on one thread comes first because the others are compared with it.
        for (const unsigned threads : {1u, 0u, 3u, 16u}) {
            Joiner joiner({kJoinTolerance, perLayer, true, threads});
            for (Path p : pieces) joiner.Add(std::move(p));
            extents.emplace_back();
            joined.push_back(joiner.Finish(&extents.back()));
        }
        // Below this size the contours are not laid out and the extents stay empty, so indexing
        // the boxes and areas further down would run past their end.
        ASSERT_GE(joined[0].size(), kSpatialContours);
        ExpectChains(joined[0]);
        EXPECT_EQ(Segments(joined[0]), Segments(pieces));
        for (std::size_t run = 1; run < joined.size(); ++run) {
            SCOPED_TRACE(run);
            ASSERT_EQ(joined[run].size(), joined[0].size());
            for (std::size_t k = 0; k < joined[0].size(); ++k) {
                SCOPED_TRACE(k);
                ASSERT_TRUE(SamePath(joined[run][k], joined[0][k]));
                const Box &p = extents[run].boxes[k], &q = extents[0].boxes[k];
                ASSERT_TRUE(p.minX == q.minX && p.minY == q.minY && p.maxX == q.maxX &&
                            p.maxY == q.maxY);
                // Exact equality is deliberate: a sum of doubles depends on the order of adding,
                // so each contour's area must be added up in the same order whatever the number of
                // threads.
                ASSERT_EQ(extents[run].areas[k], extents[0].areas[k]);
            }
        }
    }
}

// The travel through the pieces as added, measured beside the join on any number of threads,
// is the one added up move by move in their order; empty pieces are passed over, a run of them
// at the front too.
TEST(Join, MeasuresTheTravelThroughThePiecesAsAddedOnAnyNumberOfThreads) {
    std::vector<Path> pieces = MixedSheet();
    // The positions are worked out before the first insertion. The first three put a run of three
    // empty pieces at the front, 4096 and 4097 give a neighbouring pair, and the last lands six
    // places before the end because six pieces have gone in by then.
    for (const std::size_t at : {std::size_t{0}, std::size_t{0}, std::size_t{1}, std::size_t{4096},
                                 std::size_t{4097}, pieces.size() / 2, pieces.size()})
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), Path{});
    const Point from{-50, 20};
    double expected = 0;
    Point at = from;
    for (const Path& p : pieces) {
        if (p.segments.empty()) continue;
        expected += Distance(at, p.segments.front().start);
        at = p.segments.back().end;
    }
    ASSERT_GE(pieces.size(), 2 * kParallelItems);
    for (const unsigned threads : {1u, 0u, 3u, 16u}) {
        SCOPED_TRACE(threads);
        Joiner joiner({kJoinTolerance, false, true, threads});
        for (Path p : pieces) joiner.Add(std::move(p));
        Joiner::Travel travel{from};
        joiner.Finish(nullptr, &travel);
        // Adding up a subtotal per thread could differ in the last bits, so equality here requires
        // the moves to be summed one after another in the order of the pieces.
        EXPECT_EQ(travel.length, expected);
    }
}

// About 1.5 million ends share one point. Comparing them pair by pair would take some 10^12 steps,
// so the test finishes in reasonable time only if the join avoids that.
TEST(Join, AMillionCoincidentEndsStayBounded) {
    // Half a million spokes from one point, and half a million pieces of no length on it.
    std::vector<Path> pieces;
    fixtures::Random random(3);
    for (int k = 0; k < 500000; ++k)
        pieces.push_back(Line({0, 0}, {random.Uniform(-100, 100), random.Uniform(-100, 100)}));
    for (int k = 0; k < 500000; ++k) pieces.push_back(Line({0, 0}, {0, 0}));
    const std::vector<Path> joined = JoinPaths(pieces);
    EXPECT_EQ(joined.size(), 250000u);  // spokes in pairs through the centre
    // Together with the count of contours, this shows that the pieces of no length were taken into
    // the spokes' contours and neither dropped nor left alone.
    EXPECT_EQ(Segments(joined), pieces.size());
}

TEST(Join, RefusesCoordinatesThatAreNoNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(JoinPaths({Line({0, 0}, {nan, 1})}), Failure);
    EXPECT_THROW(JoinPaths({Line({0, 0}, {1, 1})}, {nan, false}), Failure);
}

// Enough pieces for the checks to be shared among threads, the bad number in the last one.
std::vector<Path> ManyThenBad() {
    std::vector<Path> pieces = fixtures::Lines(20000, 5);
    // Both ends of the arc are finite and only its centre is not, so a check of the ends alone
    // would miss it.
    pieces.push_back(Piece(
        Segment::MakeArc({0, 0}, {2, 0}, {1, std::numeric_limits<double>::infinity()}, true)));
    return pieces;
}

TEST(Join, PiecesAddedOneByOneFailOnlyWhenFinishedAndTheToleranceFirst) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string badTolerance =
        "join tolerance must be a finite number of millimetres, 0 or more";
    const std::string badCoordinate = "a path has a coordinate that is not a finite number";
    // The inner corner case has good coordinates at both ends of the piece, so each segment has to
    // be looked at. The last case shows that the tolerance is checked even with nothing to join.
    const struct {
        const char* name;
        JoinOptions options;
        std::vector<Path> pieces;
        std::string failure;
    } cases[] = {
        {"a coordinate after good pieces",
         {},
         {Line({0, 0}, {1, 0}), Line({1, 0}, {nan, 1}), Line({5, 5}, {6, 6})},
         badCoordinate},
        {"an arc's centre",
         {},
         {Piece(Segment::MakeArc({0, 0}, {2, 0}, {1, nan}, true))},
         badCoordinate},
        {"a corner inside an open piece",
         {},
         {Path{{Segment::MakeLine({0, 0}, {nan, 1}), Segment::MakeLine({nan, 1}, {2, 0})}, "0"}},
         badCoordinate},
        {"a closed piece", {}, {fixtures::Rectangle(0, 0, inf, 1)}, badCoordinate},
        {"the last of many pieces", {}, ManyThenBad(), badCoordinate},
        {"a tolerance that is no number, and a coordinate",
         {nan, false},
         {Line({0, 0}, {nan, 1})},
         badTolerance},
        {"a negative tolerance, no pieces", {-1, false}, {}, badTolerance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Joiner joiner(c.options);
        // Add must accept bad numbers silently; the failure is due only from Finish.
        for (Path p : c.pieces) EXPECT_NO_THROW(joiner.Add(std::move(p)));
        try {
            joiner.Finish();
            // Reached only if Finish did not throw. It records a failure without throwing, so the
            // handler below does not swallow it.
            ADD_FAILURE() << "joined";
        } catch (const Failure& failure) {
            // The text tells which check came first: with both a bad tolerance and a bad
            // coordinate, the message must be the one about the tolerance.
            EXPECT_EQ(failure.what(), c.failure);
        }
    }
}

}  // namespace
}  // namespace orvalia::cam
