#include "cam/toolpath/box_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace orvalia::cam {
namespace {

// Boxes scattered over a sheet, some nested in others, some coincident: the cases a search
// over a tree gets wrong when it skips a subtree it should not.
std::vector<Box> Scattered(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0, 1000), size(0.5, 80);
    std::vector<Box> boxes;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 7 == 3) {
            boxes.push_back(boxes[i / 2]);  // coincident with an earlier one
            continue;
        }
        const double x = place(random), y = place(random);
        boxes.push_back({x, y, x + size(random), y + size(random)});
    }
    return boxes;
}

std::vector<std::size_t> Sorted(std::vector<std::size_t> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// A tree laid out by place reads the caller's boxes where they are; any layout answers what a
// look at every box answers, in any order of the boxes (the layout only speeds the search up).
TEST(BoxTree, EveryLayoutAnswersAsALookAtEveryBox) {
    struct Case {
        const char* name;
        std::size_t count;
        BoxTree::Layout layout;
    };
    const Case cases[] = {
        {"a few, any order", 9, BoxTree::Layout::Any},
        {"a few, kept as they come", 9, BoxTree::Layout::ByPlace},
        {"hundreds, split at medians", 700, BoxTree::Layout::Any},
        {"many, sorted along a curve", 9'000, BoxTree::Layout::Any},
        {"many, kept as they come", 9'000, BoxTree::Layout::ByPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Box> boxes = Scattered(c.count, 7);
        const BoxTree tree(boxes, true, c.layout);
        ASSERT_EQ(tree.Size(), boxes.size());
        const std::vector<Box> probes = Scattered(64, 11);
        for (const Box& probe : probes) {
            std::vector<std::size_t> enclosing, expected;
            tree.Enclosing(probe, [&](std::size_t item) { enclosing.push_back(item); });
            for (std::size_t i = 0; i < boxes.size(); ++i)
                if (boxes[i].Contains(probe)) expected.push_back(i);
            EXPECT_EQ(Sorted(enclosing), expected);

            const Point p{probe.minX, probe.minY};
            std::vector<std::size_t> stabbed, holding;
            tree.Stab(p, [&](std::size_t item) { stabbed.push_back(item); });
            for (std::size_t i = 0; i < boxes.size(); ++i)
                if (boxes[i].Contains(p)) holding.push_back(i);
            EXPECT_EQ(Sorted(stabbed), holding);

            double distance2 = 0;
            const std::size_t nearest = tree.Nearest(
                p, [&](std::size_t item, double) { return boxes[item].Distance2(p); }, distance2);
            double least = boxes[0].Distance2(p);
            for (const Box& b : boxes) least = std::min(least, b.Distance2(p));
            // Of equally near items the search gives one it meets first, not always the least.
            ASSERT_LT(nearest, boxes.size());
            EXPECT_EQ(boxes[nearest].Distance2(p), least);
            EXPECT_EQ(distance2, least);
        }
        // Switched off, an item is no longer found; switched on again, it is.
        BoxTree switching(boxes, true, c.layout);
        const Point p{boxes[5].minX, boxes[5].minY};
        double distance2 = 0;
        auto byBox = [&](std::size_t item, double) { return boxes[item].Distance2(p); };
        switching.SetAllActive(false);
        EXPECT_EQ(switching.Nearest(p, byBox, distance2), switching.Size());
        switching.SetActive(5, true);
        EXPECT_TRUE(switching.Active(5));
        EXPECT_EQ(switching.Nearest(p, byBox, distance2), 5u);
        EXPECT_EQ(switching.ItemBox(5).minX, boxes[5].minX);
        // Switched all at once, by item: only those on are found.
        std::vector<std::uint8_t> on(boxes.size(), 0);
        on[2] = on[6] = 1;
        switching.SetActive(on);
        EXPECT_FALSE(switching.Active(5));
        EXPECT_TRUE(switching.Active(6));
        const std::size_t found = switching.Nearest(p, byBox, distance2);
        EXPECT_TRUE(found == 2 || found == 6) << found;
        EXPECT_EQ(distance2, std::min(boxes[2].Distance2(p), boxes[6].Distance2(p)));
        // Built switched so, a tree answers as one switched afterwards.
        BoxTree built(boxes, on, c.layout);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(built.Active(i), switching.Active(i)) << i;
        double builtDistance2 = 0;
        EXPECT_EQ(built.Nearest(p, byBox, builtDistance2), found);
        EXPECT_EQ(builtDistance2, distance2);
        switching.SetActive(6, false);
        EXPECT_EQ(switching.Nearest(p, byBox, distance2), 2u);
    }
}

// The order by (key, item) of a comparison sort, whatever the keys' signs, exponents and ties.
TEST(OrderByKey, SortsAsAComparisonByKeyThenItem) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    const std::vector<std::vector<double>> cases = {
        {},
        {5},
        {0.0, -0.0, 0.0, -0.0},
        {kInfinity, -kInfinity, 1, -1, 0, std::numeric_limits<double>::denorm_min(),
         -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()},
        [&] {  // thousands, with many ties
            std::vector<double> keys(5'000);
            for (double& k : keys) k = pick(random) < 5 ? pick(random) - 4.5 : any(random);
            return keys;
        }(),
    };
    for (const std::vector<double>& keys : cases) {
        SCOPED_TRACE(keys.size());
        std::vector<std::size_t> expected(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) expected[i] = i;
        std::sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            return keys[a] < keys[b] || (keys[a] == keys[b] && a < b);
        });
        EXPECT_EQ(OrderByKey(keys), expected);
    }
}

}  // namespace
}  // namespace orvalia::cam
