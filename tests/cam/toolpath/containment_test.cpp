#include "cam/toolpath/containment.h"

#include <gtest/gtest.h>

#include <numbers>

#include "cam/toolpath/geometry.h"
#include "cam/toolpath/join.h"
#include "cam/toolpath/toolpath_fixtures.h"

namespace orvalia::cam {
namespace {

TEST(Inside, TellsInsideFromOutsideArcsIncluded) {
    const Path square = fixtures::Rectangle(0, 0, 10, 10);
    const Path circle = fixtures::Circle({0, 0}, 5);
    const Path clockwise = fixtures::ReversedPiece(circle);
    // A slot: two lines and two half circles.
    const Path slot{
        {Segment::MakeLine({0, 0}, {10, 0}), Segment::MakeArc({10, 0}, {10, 4}, {10, 2}, true),
         Segment::MakeLine({10, 4}, {0, 4}), Segment::MakeArc({0, 4}, {0, 0}, {0, 2}, true)},
        "0",
        true};
    struct Case {
        const char* name;
        const Path* path;
        Point p;
        bool inside, onBoundary;
    };
    const Case cases[] = {
        {"square centre", &square, {5, 5}, true, false},
        {"square, level with a vertex", &square, {5, 10}, false, true},
        {"square, ray through two vertices", &square, {-1, 0}, false, false},
        {"square, left of it at mid height", &square, {-1, 5}, false, false},
        {"circle centre", &circle, {0, 0}, true, false},
        {"circle, near its rim inside", &circle, {4.99, 0}, true, false},
        {"circle, beyond its rim", &circle, {5.01, 0}, false, false},
        {"circle, level with its top", &circle, {0, 5.5}, false, false},
        {"circle, on its rim", &circle, {0, -5}, false, true},
        {"clockwise circle", &clockwise, {1, 1}, true, false},
        {"slot, in the round end", &slot, {11.5, 2}, true, false},
        {"slot, beyond the round end", &slot, {12.5, 2}, false, false},
        {"slot, in the corner its arc leaves out", &slot, {11.8, 3.8}, false, false},
        {"slot, inside the left end", &slot, {-1.5, 2}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool onBoundary = false;
        const bool inside = Inside(*c.path, c.p, 1e-6, onBoundary);
        EXPECT_EQ(onBoundary, c.onBoundary);
        if (!c.onBoundary) {
            EXPECT_EQ(inside, c.inside);
        }
    }
}

TEST(Geometry, MeasuresArcs) {
    const Path circle = fixtures::Circle({3, 4}, 2);
    EXPECT_NEAR(SignedArea(circle), std::numbers::pi * 4, 1e-12);
    EXPECT_NEAR(SignedArea(fixtures::ReversedPiece(circle)), -std::numbers::pi * 4, 1e-12);
    EXPECT_NEAR(Length(circle), std::numbers::pi * 4, 1e-12);
    const Box box = Bounds(circle);
    EXPECT_NEAR(box.minX, 1, 1e-12);
    EXPECT_NEAR(box.maxY, 6, 1e-12);
    const Segment quarter = Segment::MakeArc({1, 0}, {0, 1}, {0, 0}, true);
    EXPECT_NEAR(Sweep(quarter), std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(Sweep(Reversed(quarter)), -std::numbers::pi / 2, 1e-12);
    const Segment rest = Segment::MakeArc({1, 0}, {0, 1}, {0, 0}, false);
    EXPECT_NEAR(Length(rest), 1.5 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(Bounds(rest).minX, -1, 1e-12);
}

TEST(Containment, FindsTheImmediateOutlineAtEveryDepth) {
    const std::vector<Path> paths{
        fixtures::Rectangle(0, 0, 100, 100),                     // 0: sheet
        fixtures::Rectangle(10, 10, 60, 60),                     // 1: part
        fixtures::Circle({30, 30}, 5),                           // 2: hole of the part
        fixtures::Circle({80, 80}, 5),                           // 3: hole of the sheet
        fixtures::Piece(Segment::MakeLine({20, 50}, {40, 50})),  // 4: open, in the part
        fixtures::Rectangle(10, 10, 60, 60),                     // 5: the part drawn twice
        fixtures::Rectangle(60, 10, 90, 40),                     // 6: touches the part
        fixtures::Rectangle(200, 0, 210, 10),                    // 7: alone
    };
    const std::vector<std::size_t> parent = ContainingContours(paths);
    const std::vector<std::size_t> expected{kNoContour, 0, 1, 0, 1, 0, 0, kNoContour};
    EXPECT_EQ(parent, expected);
    const std::vector<std::size_t> depth = NestingDepths(parent);
    EXPECT_EQ(depth, (std::vector<std::size_t>{0, 1, 2, 1, 2, 1, 1, 0}));
}

// Candidates looked for along the layout by place (in a grid of boxes where they suit one) or
// through a tree of their own: the same containers, also where the layout is not by place at
// all, where a few boxes are too large for the grid's cells (a frame around the parts, a line
// along them) and where nearly all are (contours nested deep).
TEST(Containment, FindsTheSameContainersWhateverTheLayout) {
    std::vector<Path> shuffled = JoinPaths(fixtures::Nest(2500, 15));
    fixtures::Random(16).Shuffle(shuffled);
    std::vector<Path> framed = JoinPaths(fixtures::Nest(2500, 15), {kJoinTolerance, false, true});
    Box all = Bounds(framed.front());
    for (const Path& p : framed) all.Include(Bounds(p));
    framed.push_back(fixtures::Rectangle(all.minX - 1, all.minY - 1, all.maxX + 1, all.maxY + 1));
    framed.push_back(
        fixtures::Piece(Segment::MakeLine({all.minX, all.minY}, {all.maxX, all.minY})));
    std::vector<Path> deep;
    for (int k = 0; k < 1000; ++k) {
        const double d = 0.5 * k;
        deep.push_back(fixtures::Rectangle(d, d, 1000 - d, 1000 - d));
    }
    fixtures::Random(4).Shuffle(deep);
    const struct {
        const char* name;
        std::vector<Path> contours;
        std::size_t holes;
    } cases[] = {
        {"laid out by place", JoinPaths(fixtures::Nest(2500, 15), {kJoinTolerance, false, true}),
         7500},
        {"shuffled", shuffled, 7500},
        {"a plate", fixtures::Plate(300, 17), 300},
        {"in a frame", framed, 10001},
        {"nested deep", deep, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::size_t> parent = ContainingContours(c.contours);
        EXPECT_EQ(ContainingContours(c.contours, true), parent);
        std::size_t holes = 0;
        for (std::size_t p : parent) holes += p != kNoContour;
        EXPECT_EQ(holes, c.holes);
    }
}

// A large drawing's extents worked out by the join as it lays the contours out are the ones the
// search would work out itself, and find the same containers.
TEST(Containment, TakesTheExtentsTheJoinWorkedOut) {
    Joiner joiner({kJoinTolerance, false, true});
    for (Path& p : fixtures::Nest(2500, 18)) joiner.Add(std::move(p));
    Extents extents;
    const std::vector<Path> contours = joiner.Finish(&extents);
    ASSERT_EQ(extents.boxes.size(), contours.size());
    ASSERT_EQ(extents.areas.size(), contours.size());
    for (std::size_t c = 0; c < contours.size(); ++c) {
        SCOPED_TRACE(c);
        const Box box = Bounds(contours[c]);
        ASSERT_TRUE(extents.boxes[c].minX == box.minX && extents.boxes[c].minY == box.minY &&
                    extents.boxes[c].maxX == box.maxX && extents.boxes[c].maxY == box.maxY);
        ASSERT_EQ(extents.areas[c], std::abs(SignedArea(contours[c])));
    }
    EXPECT_EQ(ContainingContours(contours, true, &extents), ContainingContours(contours));
    // A small drawing is not laid out, and its extents are left to the search.
    Joiner small({kJoinTolerance, false, true});
    for (Path& p : fixtures::Nest(50, 18)) small.Add(std::move(p));
    Extents none;
    EXPECT_EQ(small.Finish(&none).size(), 200u);
    EXPECT_TRUE(none.boxes.empty());
}

TEST(Containment, HandlesAThousandLevelsOfNesting) {
    std::vector<Path> paths;
    for (int k = 0; k < 1000; ++k) {
        const double d = 0.5 * k;
        paths.push_back(fixtures::Rectangle(d, d, 1000 - d, 1000 - d));
    }
    fixtures::Random(4).Shuffle(paths);
    const std::vector<std::size_t> parent = ContainingContours(paths);
    const std::vector<std::size_t> depth = NestingDepths(parent);
    std::size_t deepest = 0, roots = 0;
    for (std::size_t c = 0; c < paths.size(); ++c) {
        deepest = std::max(deepest, depth[c]);
        roots += parent[c] == kNoContour;
    }
    EXPECT_EQ(deepest, 999u);
    EXPECT_EQ(roots, 1u);
}

}  // namespace
}  // namespace orvalia::cam
