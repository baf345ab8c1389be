#include "cam/toolpath/stretches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cam/toolpath/containment.h"
#include "cam/toolpath/geometry.h"
#include "cam/toolpath/join.h"
#include "cam/toolpath/toolpath_fixtures.h"

namespace orvalia::cam {
namespace {

constexpr std::size_t kS = kStretchContours;

// Each contour named by its place in the drawing (its layer), so that it can be found again
// however the layout moves it.
std::vector<Path> Named(std::vector<Path> contours) {
    for (std::size_t c = 0; c < contours.size(); ++c) contours[c].layer = std::to_string(c);
    return contours;
}

// A row of small circles from x = 0, one every 10 mm.
std::vector<Path> Row(std::size_t count) {
    std::vector<Path> row;
    for (std::size_t k = 0; k < count; ++k)
        row.push_back(fixtures::Circle({10.0 * static_cast<double>(k), 0}, 1));
    return row;
}

std::size_t StretchOf(const std::vector<std::size_t>& first, std::size_t c) {
    return static_cast<std::size_t>(std::upper_bound(first.begin(), first.end(), c) -
                                    first.begin()) -
           1;
}

TEST(Stretches, EachOutlineGoesIntoTheStretchOfItsLastHole) {
    struct Case {
        const char* name;
        std::vector<Path> contours;
        std::vector<std::size_t> first;  // as expected
        std::vector<std::string> last;   // the last contour of each stretch, by name
    };
    // A part whose outline is laid out before a stretch's edge, its hole after it.
    std::vector<Path> split = Row(2 * kS);
    split[kS - 1] = fixtures::Rectangle(10.0 * (kS - 1) - 2, -3, 10.0 * kS + 2, 3);
    // A border around a whole row, laid out first.
    std::vector<Path> border = Row(2 * kS + 1);
    border[0] = fixtures::Rectangle(-5, -5, 20.0 * kS + 5, 5);
    // Contours with nothing to cut among the others.
    std::vector<Path> empty = Row(kS + 2);
    empty[3].segments.clear();
    empty[kS].segments.clear();
    const Case cases[] = {
        {"one stretch", Row(kS + 7), {0, kS + 7}, {std::to_string(kS + 6)}},
        {"three stretches",
         Row(3 * kS + 5),
         {0, kS + 2, 2 * kS + 4, 3 * kS + 5},
         {std::to_string(kS + 1), std::to_string(2 * kS + 3), std::to_string(3 * kS + 4)}},
        {"a part across a stretch's edge",
         split,
         {0, kS - 1, 2 * kS},
         {std::to_string(kS - 2), std::to_string(2 * kS - 1)}},
        {"a border around everything",
         border,
         {0, kS, 2 * kS + 1},
         {std::to_string(kS), std::to_string(2 * kS)}},
        {"nothing to cut", empty, {0, kS}, {std::to_string(kS + 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Path> contours = Named(c.contours);
        const std::vector<Path> drawn = contours;
        std::vector<std::size_t> parent = ContainingContours(contours);
        const std::vector<std::size_t> drawnParent = parent;
        const std::vector<std::size_t> first = LayStretches(contours, parent);
        EXPECT_EQ(first, c.first);
        ASSERT_EQ(contours.size(), drawn.size());
        ASSERT_EQ(parent.size(), drawn.size());
        std::vector<std::size_t> from(contours.size());
        std::vector<int> seen(contours.size(), 0);
        for (std::size_t k = 0; k < contours.size(); ++k) {
            from[k] = std::stoul(contours[k].layer);
            ++seen[from[k]];
            EXPECT_EQ(contours[k].segments.size(), drawn[from[k]].segments.size());
        }
        for (std::size_t k = 0; k < contours.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(seen[k], 1);
            // The containers follow their contours, into the same stretch or a later one.
            const std::size_t up = parent[k];
            if (up == kNoContour) {
                EXPECT_EQ(drawnParent[from[k]], kNoContour);
                continue;
            }
            EXPECT_EQ(from[up], drawnParent[from[k]]);
            EXPECT_LE(StretchOf(first, k), StretchOf(first, up));
        }
        for (std::size_t s = 0; s + 1 < first.size(); ++s) {
            // Within a stretch the contours keep the layout's order.
            for (std::size_t k = first[s] + 1; k < first[s + 1]; ++k)
                EXPECT_LT(from[k - 1], from[k]);
            ASSERT_LT(s, c.last.size());
            EXPECT_EQ(contours[first[s + 1] - 1].layer, c.last[s]);
        }
        for (std::size_t k = first.back(); k < contours.size(); ++k)
            EXPECT_TRUE(contours[k].segments.empty());
        // The same layout without the moves.
        std::vector<std::size_t> byPlace = drawnParent;
        const StretchLayout layout = PlanStretches(drawn, byPlace);
        EXPECT_EQ(layout.first, first);
        EXPECT_EQ(layout.from, from);
        EXPECT_EQ(byPlace, parent);
    }
}

// A nest of parts (each with holes) inside a border, laid out by place as the planning does it.
struct LaidSheet {
    std::vector<Path> contours;
    std::vector<std::size_t> parent, first;
    std::vector<Path> unmoved;  // the same laid out by `from` instead
    std::vector<std::size_t> from;
};
LaidSheet Sheet(std::size_t parts) {
    LaidSheet sheet;
    sheet.contours = JoinPaths(fixtures::Nest(parts, 31));
    Box all = Bounds(sheet.contours.front());
    for (const Path& p : sheet.contours) all.Include(Bounds(p));
    sheet.contours.push_back(
        fixtures::Rectangle(all.minX - 5, all.minY - 5, all.maxX + 5, all.maxY + 5));
    std::vector<std::pair<std::uint64_t, std::size_t>> keys;
    for (std::size_t c = 0; c < sheet.contours.size(); ++c)
        keys.push_back({HilbertIndex(sheet.contours[c].segments.front().start, all), c});
    std::sort(keys.begin(), keys.end());
    std::vector<Path> laid;
    for (const auto& key : keys) laid.push_back(sheet.contours[key.second]);
    sheet.contours = std::move(laid);
    sheet.parent = ContainingContours(sheet.contours);
    sheet.unmoved = sheet.contours;
    std::vector<std::size_t> parent = sheet.parent;
    sheet.from = PlanStretches(sheet.unmoved, parent).from;
    sheet.first = LayStretches(sheet.contours, sheet.parent);
    return sheet;
}

TEST(Stretches, ToursAreTheSameOnOneThreadAndOnManyAndCutHolesFirst) {
    LaidSheet sheet = Sheet(3 * kS / 4 + 300);  // four contours a part, and the border
    ASSERT_GE(sheet.first.size(), 4u);
    std::vector<std::vector<Visit>> tours;
    // The fourth: many threads until the first stretch is taken, then two; the fifth takes the
    // contours from where they lay before the layout; the last has work after each stretch,
    // which waits until the stretch is taken.
    const struct {
        TourThreads threads;
        bool unmoved, after;
    } runs[] = {{TourThreads(1), false, false},   {TourThreads(2), false, false},
                {TourThreads(7), false, false},   {TourThreads(7, 2), false, false},
                {TourThreads(7, 2), true, false}, {TourThreads(3), true, true}};
    for (const auto& run : runs) {
        const TourThreads threads = run.threads;
        const bool unmoved = run.unmoved;
        SCOPED_TRACE(testing::Message()
                     << threads.first << " then " << threads.then << (unmoved ? ", unmoved" : "")
                     << (run.after ? ", with work after" : ""));
        std::vector<Visit> tour;
        std::size_t taken = 0;
        int meanwhile = 0;
        std::mutex mutex;
        std::condition_variable took;
        std::vector<int> takenFirst;  // by stretch: taken before its work after ended
        auto after = [&](std::size_t k) {
            std::unique_lock lock(mutex);
            // A stretch handed on only once this ends would never be taken here.
            takenFirst.resize(std::max(takenFirst.size(), k + 1), 0);
            takenFirst[k] =
                took.wait_for(lock, std::chrono::seconds(20), [&] { return taken > k; });
        };
        std::vector<Path> contours = unmoved ? sheet.unmoved : sheet.contours;
        auto placed = [&](std::size_t c) -> const Path& {
            return contours[unmoved ? sheet.from[c] : c];
        };
        TourStretches(
            contours, sheet.parent, sheet.first, {{-10, -10}, 0}, threads,
            [&](TouredStretch&& stretch) {
                ASSERT_EQ(stretch.paths.size(), stretch.visits.size());
                ASSERT_EQ(stretch.lengths.size(), stretch.visits.size());
                for (std::size_t k = 0; k < stretch.visits.size(); ++k) {
                    // Stretch by stretch, in order: each holds its own contours,
                    // turned as the tour enters them.
                    const Visit& v = stretch.visits[k];
                    EXPECT_GE(v.contour, sheet.first[taken]);
                    EXPECT_LT(v.contour, sheet.first[taken + 1]);
                    const Path& path = stretch.paths[k];
                    ASSERT_FALSE(path.segments.empty());
                    EXPECT_EQ(path.segments.front().start, v.entry);
                    EXPECT_EQ(path.segments.back().end, v.exit);
                    EXPECT_EQ(stretch.lengths[k], Length(path));
                    EXPECT_NEAR(Length(path), Length(sheet.contours[v.contour]), 1e-9);
                    EXPECT_TRUE(placed(v.contour).segments.empty());
                }
                {
                    std::lock_guard lock(mutex);
                    ++taken;
                }
                took.notify_all();
                tour.insert(tour.end(), stretch.visits.begin(), stretch.visits.end());
            },
            [&] { ++meanwhile; }, {},
            unmoved ? std::span<const std::size_t>(sheet.from) : std::span<const std::size_t>(),
            run.after ? std::function<void(std::size_t)>(after)
                      : std::function<void(std::size_t)>());
        EXPECT_EQ(meanwhile, 1);  // on the calling thread or beside, once, before the end
        EXPECT_EQ(taken, sheet.first.size() - 1);
        if (run.after) {
            EXPECT_EQ(takenFirst, std::vector<int>(taken, 1));
        }
        ASSERT_EQ(tour.size(), sheet.contours.size());
        std::vector<std::size_t> at(tour.size(), kNoContour);
        for (std::size_t k = 0; k < tour.size(); ++k) {
            ASSERT_EQ(at[tour[k].contour], kNoContour) << "cut twice: " << tour[k].contour;
            at[tour[k].contour] = k;
        }
        for (std::size_t c = 0; c < tour.size(); ++c)
            if (sheet.parent[c] != kNoContour) {
                ASSERT_LT(at[c], at[sheet.parent[c]]);
            }
        tours.push_back(std::move(tour));
    }
    for (std::size_t t = 1; t < tours.size(); ++t) {
        for (std::size_t k = 0; k < tours[0].size(); ++k) {
            SCOPED_TRACE(k);
            const Visit &a = tours[0][k], &b = tours[t][k];
            ASSERT_EQ(a.contour, b.contour);
            ASSERT_EQ(a.reversed, b.reversed);
            ASSERT_EQ(a.segment, b.segment);
            ASSERT_EQ(a.at, b.at);
            ASSERT_EQ(a.entry, b.entry);
            ASSERT_EQ(a.exit, b.exit);
        }
    }
}

}  // namespace
}  // namespace orvalia::cam
