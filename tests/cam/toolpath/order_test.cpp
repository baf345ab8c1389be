/*
 * Builds drawings of contours and checks the visits that OrderContours returns for them. A test
 * first obtains, for each contour, the index of the one around it or kNoContour, either from
 * ContainingContours or by hand, then passes these with the paths, a start point and a budget.
 * Small random drawings are measured against Optimum, an exhaustive search written independently
 * in the test; larger or extreme ones are held only to the rules that holes come first and nothing
 * is cut twice or left out. The last tests pin down where a single contour is entered.
 */
#include "cam/toolpath/order.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "cam/toolpath/containment.h"
#include "cam/toolpath/toolpath_fixtures.h"

namespace orvalia::cam {
namespace {

using fixtures::Dist;

// The optimum over every order and every direction, entries at vertices only, holes before
// their outline: a dynamic programme over the sets of contours already cut.
double Optimum(const std::vector<Path>& contours, const std::vector<std::size_t>& parent,
               Point start) {
    // The table has 2^n masks and sets of contours are bits of an unsigned, so this is for a
    // handful of contours only; the caller stays at 8 or fewer, which gives at most 256 masks.
    const std::size_t n = contours.size();
    // One way to cut a contour: where the tool arrives and where it is left standing. A closed
    // contour ends where it began, so both points are the same vertex; an open one has two
    // options, one for each direction.
    struct Option {
        Point in, out;
    };
    std::vector<std::vector<Option>> options(n);
    std::vector<unsigned> children(n, 0);
    for (std::size_t c = 0; c < n; ++c) {
        const Path& p = contours[c];
        if (p.closed) {
            for (const Segment& s : p.segments) options[c].push_back({s.start, s.start});
        } else {
            options[c].push_back({p.segments.front().start, p.segments.back().end});
            options[c].push_back({p.segments.back().end, p.segments.front().start});
        }
        // Bit c of children[p] marks c as lying directly in p: with parent[2] = 0, children[0]
        // gains the value 4. Direct children are enough, because each of them in turn waits for
        // its own.
        if (parent[c] != kNoContour) children[parent[c]] |= 1u << c;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const std::size_t full = (1u << n) - 1;
    // best[mask][c][option]
    std::vector<std::vector<std::vector<double>>> best(full + 1,
                                                       std::vector<std::vector<double>>(n));
    for (auto& row : best)
        for (std::size_t c = 0; c < n; ++c) row[c].assign(options[c].size(), inf);
    // A tour may open only with a contour that has no holes waiting; the others keep infinity for
    // their single-contour mask.
    for (std::size_t c = 0; c < n; ++c)
        if (children[c] == 0)
            for (std::size_t o = 0; o < options[c].size(); ++o)
                best[1u << c][c][o] = Dist(start, options[c][o].in);
    // A step adds a bit to the mask, so its target is a larger number than its source. Going
    // upwards, the values of a mask are final by the time they are read.
    for (std::size_t mask = 1; mask <= full; ++mask) {
        for (std::size_t c = 0; c < n; ++c) {
            if (!(mask & (1u << c))) continue;
            for (std::size_t o = 0; o < options[c].size(); ++o) {
                const double here = best[mask][c][o];
                // Infinity marks a state that no permitted order reaches, such as an outline cut
                // alone before its hole.
                if (here == inf) continue;
                for (std::size_t d = 0; d < n; ++d) {
                    // Skips d when it is already cut or a hole of it is not. With children[d] =
                    // 0b0110 and mask = 0b0010, bit 0b0100 is left over, so d has to wait.
                    if ((mask & (1u << d)) || (children[d] & ~mask)) continue;
                    for (std::size_t e = 0; e < options[d].size(); ++e) {
                        double& next = best[mask | (1u << d)][d][e];
                        next = std::min(next, here + Dist(options[c][o].out, options[d][e].in));
                    }
                }
            }
        }
    }
    double result = inf;
    // The tour may end at whichever contour is cheapest; no way back to the start is charged.
    for (std::size_t c = 0; c < n; ++c)
        for (double v : best[full][c]) result = std::min(result, v);
    return result;
}

// The seed drives every choice, so the seed in a failure's trace identifies the drawing. Shapes
// may overlap or fall inside one another by chance, which is why the caller asks
// ContainingContours for the parents instead of relying on the part-and-hole case alone.
std::vector<Path> SmallDrawing(std::uint32_t seed, std::size_t count) {
    fixtures::Random random(seed);
    std::vector<Path> paths;
    while (paths.size() < count) {
        const Point at{random.Uniform(0, 200), random.Uniform(0, 150)};
        switch (random.Below(5)) {
            case 0:
                paths.push_back(fixtures::Circle(at, random.Uniform(1, 8)));
                break;
            case 1:
                paths.push_back(fixtures::Piece(Segment::MakeLine(
                    at, {at.x + random.Uniform(-30, 30), at.y + random.Uniform(-30, 30)})));
                break;
            case 2: {
                // A part with a hole.
                const double w = random.Uniform(20, 50), h = random.Uniform(20, 50);
                paths.push_back(fixtures::Rectangle(at.x, at.y, at.x + w, at.y + h));
                // The outline may have been the last contour wanted; it then stays without a hole,
                // so that the count is met exactly. The sides are at least 20 long, so the centre
                // is at least 10 from each and a radius of 3 fits.
                if (paths.size() < count)
                    paths.push_back(fixtures::Circle({at.x + w / 2, at.y + h / 2}, 3));
                break;
            }
            case 3:
                paths.push_back(fixtures::Polygon(
                    {at,
                     {at.x + random.Uniform(5, 20), at.y},
                     {at.x + random.Uniform(0, 20), at.y + random.Uniform(5, 20)}}));
                break;
            default: {
                // An open contour of two pieces: a line, then a half circle of radius 5 that
                // begins exactly at the line's end and turns either way.
                Path open{{Segment::MakeLine(at, {at.x + 10, at.y + 5}),
                           Segment::MakeArc({at.x + 10, at.y + 5}, {at.x + 20, at.y + 5},
                                            {at.x + 15, at.y + 5}, random.Below(2) == 0)},
                          "0",
                          false};
                paths.push_back(std::move(open));
                break;
            }
        }
    }
    return paths;
}

TEST(Order, ComesWithinOnePercentOfTheOptimumOnSmallDrawings) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const std::size_t count = 2 + seed % 7;  // 2 to 8 contours
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(count) + " contours");
        const std::vector<Path> paths = SmallDrawing(seed, count);
        const std::vector<std::size_t> parent = ContainingContours(paths);
        const Point start{seed % 3 == 0 ? 100.0 : 0.0, 0};
        const std::vector<Visit> tour = OrderContours(paths, parent, {start, 0});
        ASSERT_EQ(tour.size(), paths.size());
        const double optimum = Optimum(paths, parent, start);
        // The bound is one-sided, since a tour may even beat Optimum by entering a closed contour
        // between two vertices. An optimum of 300 allows 303; the 1e-9 leaves room for rounding
        // when the optimum is close to zero.
        EXPECT_LE(RapidLength(tour, start), optimum * 1.01 + 1e-9);
    }
}

TEST(Order, CutsEveryHoleBeforeItsOutlineAndEveryContourOnce) {
    // Rings nested four deep, each with a small hole beside the next ring.
    std::vector<Path> rings;
    // Ring k spans d to 200 - d, so the sides run 200, 160, 120 and 80. The circle reaches from d
    // + 8 to d + 12, clear of the next ring at d + 20, so a ring that has another within it must
    // wait for two contours.
    for (int k = 0; k < 4; ++k) {
        const double d = 20.0 * k;
        rings.push_back(fixtures::Rectangle(d, d, 200 - d, 200 - d));
        rings.push_back(fixtures::Circle({d + 10, 100}, 2));
    }
    // Contours so far apart that the squares of their distances overflow: the searches, which
    // compare squared distances, must still find each of them.
    const std::vector<Path> far = {
        fixtures::Rectangle(1e200, 1e200, 2e200, 2e200),
        fixtures::Rectangle(-2e200, -2e200, -1e200, -1e200),
        fixtures::Circle({-1e200, 1e200}, 1e199),
        fixtures::Piece(Segment::MakeLine({3e200, 0}, {4e200, 0})),
        fixtures::Piece(Segment::MakeLine({0, -3e200}, {0, -4e200})),
    };
    // A budget spent at once: outlines cut early in the tour planned without holes first
    // must still move behind their holes.
    const std::vector<Path> plate = fixtures::Plate(100, 5);
    struct Case {
        const char* name;
        // Only a reference: the drawings are locals declared above, which outlive the loop over
        // the cases.
        const std::vector<Path>& paths;
        std::uint64_t budget;
    };
    for (const Case& c : {Case{"rings nested four deep", rings, 0}, Case{"far apart", far, 0},
                          Case{"plate on a budget of one", plate, 1}}) {
        SCOPED_TRACE(c.name);
        const std::vector<Path>& paths = c.paths;
        const std::vector<std::size_t> parent = ContainingContours(paths);
        const std::vector<Visit> tour = OrderContours(paths, parent, {{0, 0}, c.budget});
        // kNoContour stands for "not cut yet". A contour visited twice finds its place already
        // filled, and one left out still has the mark when the loop below reaches it.
        std::vector<std::size_t> position(paths.size(), kNoContour);
        for (std::size_t k = 0; k < tour.size(); ++k) {
            ASSERT_EQ(position[tour[k].contour], kNoContour);
            position[tour[k].contour] = k;
        }
        for (std::size_t p = 0; p < paths.size(); ++p) {
            ASSERT_NE(position[p], kNoContour);
            if (parent[p] != kNoContour) {
                EXPECT_LT(position[p], position[parent[p]]) << p;
            }
        }
    }
}

TEST(Order, GivesTheSameTourEveryTime) {
    const std::vector<Path> paths = fixtures::Plate(200, 7);
    const std::vector<std::size_t> parent = ContainingContours(paths);
    // The two calls get identical arguments, and entries are compared exactly, not within a
    // tolerance: a choice that hung on anything but the input could show here.
    const std::vector<Visit> a = OrderContours(paths, parent, {{0, 0}, 0});
    const std::vector<Visit> b = OrderContours(paths, parent, {{0, 0}, 0});
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].contour, b[k].contour);
        EXPECT_EQ(a[k].entry, b[k].entry);
    }
}

TEST(Order, EntersAClosedContourOnASegmentWhereThatIsShorter) {
    // From the origin, the square's nearest point is the middle of its lower side.
    const std::vector<Path> paths{fixtures::Rectangle(-10, 5, 10, 25)};
    const std::vector<Visit> tour = OrderContours(paths, {kNoContour}, {{0, 0}, 0});
    ASSERT_EQ(tour.size(), 1u);
    EXPECT_NEAR(tour[0].entry.x, 0, 1e-6);
    EXPECT_NEAR(tour[0].entry.y, 5, 1e-6);
    // Entering at a vertex would cost at least the way to a lower corner, the root of 10² + 5² or
    // about 11.2, so a length of 5 can only come from an entry within the side.
    EXPECT_NEAR(RapidLength(tour, {0, 0}), 5, 1e-6);
}

TEST(Order, CutsAnOpenContourFromTheNearerEnd) {
    // Drawn from the far end towards the origin, so that the shorter way in, 1 instead of 50,
    // requires the line to be reversed.
    const std::vector<Path> paths{fixtures::Piece(Segment::MakeLine({50, 0}, {1, 0}))};
    const std::vector<Visit> tour = OrderContours(paths, {kNoContour}, {{0, 0}, 0});
    ASSERT_EQ(tour.size(), 1u);
    EXPECT_TRUE(tour[0].reversed);
    EXPECT_EQ(tour[0].entry, (Point{1, 0}));
    EXPECT_EQ(tour[0].exit, (Point{50, 0}));
}

}  // namespace
}  // namespace orvalia::cam
