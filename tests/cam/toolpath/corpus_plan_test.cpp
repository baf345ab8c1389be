#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "cam/model/drawing_reader.h"
#include "cam/model/flatten.h"
#include "cam/toolpath/containment.h"
#include "cam/toolpath/geometry.h"
#include "cam/toolpath/plan.h"
#include "cam/toolpath/toolpath_fixtures.h"
#include "platform/files.h"

namespace orvalia::cam {
namespace {

struct Collect final : PathSink {
    std::vector<Path> paths;
    void Add(Path&& p) override { paths.push_back(std::move(p)); }
};

// Whether some vertex of `inner` lies outside `outer` (not on its boundary).
bool Crosses(const Path& inner, const Path& outer) {
    for (const Segment& s : inner.segments) {
        for (Point p : {s.start, s.end}) {
            bool onBoundary = false;
            if (!Inside(outer, p, 1e-6, onBoundary) && !onBoundary) return true;
        }
    }
    return false;
}

// No tour with every hole before its outline is shorter than this: the best over every order
// of a few contours, each closed one entered at `samples` points a segment, less what entering
// each anywhere else could save (twice half the widest gap between its points).
double HolesFirstLowerBound(const std::vector<Path>& paths, const std::vector<std::size_t>& parent,
                            int samples) {
    const std::vector<fixtures::RefContour> contours = fixtures::RefContours(paths, samples);
    struct Way {
        Point in, out;
    };
    std::vector<std::vector<Way>> ways(contours.size());
    double slack = 0;
    for (std::size_t c = 0; c < contours.size(); ++c) {
        const fixtures::RefContour& k = contours[c];
        if (k.closed) {
            for (Point p : k.points) ways[c].push_back({p, p});
            double longest = 0;
            for (const Segment& s : paths[c].segments) longest = std::max(longest, Length(s));
            slack += longest / samples;
        } else {
            ways[c] = {{k.a, k.b}, {k.b, k.a}};
        }
    }
    std::vector<std::size_t> order(contours.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    double best = std::numeric_limits<double>::infinity();
    do {
        std::vector<std::size_t> at(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) at[order[k]] = k;
        bool holesFirst = true;
        for (std::size_t c = 0; c < order.size(); ++c)
            if (parent[c] != kNoContour && at[c] > at[parent[c]]) holesFirst = false;
        if (!holesFirst) continue;
        std::vector<Way> before{{{}, {}}};
        std::vector<double> cost{0};
        for (std::size_t c : order) {
            std::vector<double> next(ways[c].size(), std::numeric_limits<double>::infinity());
            for (std::size_t i = 0; i < before.size(); ++i)
                for (std::size_t j = 0; j < ways[c].size(); ++j)
                    next[j] =
                        std::min(next[j], cost[i] + fixtures::Dist(before[i].out, ways[c][j].in));
            before = ways[c], cost = std::move(next);
        }
        best = std::min(best, *std::min_element(cost.begin(), cost.end()));
    } while (std::next_permutation(order.begin(), order.end()));
    return best - slack;
}

// Every real drawing, flattened by the cam road, toured holes first within 5 % of the
// reference tour over the same contours.
TEST(CorpusPlan, EveryRealDrawingHolesFirstAndNearTheReference) {
    const std::filesystem::path folder = std::filesystem::path(ORVALIA_CORPUS) / "real-crlf";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".dxf" || entry.path().extension() == ".DXF")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    DiskFiles disk;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        Collect collect;
        FlattenReport flattened;
        Flattener flattener({}, collect, nullptr, flattened);
        try {
            ReadDrawing(disk.OpenInput(file.string()), flattener);
        } catch (const std::exception&) {
            continue;  // the cam road's reading is tested elsewhere; here only what it reads
        }
        PlanOptions options;
        options.order = Order::Shortest;
        const Plan plan = PlanPaths(collect.paths, options);
        const std::vector<std::size_t> parent = ContainingContours(plan.paths);
        // A contour that crosses its outline is a hole by the point of it that decides, which
        // moves when the plan turns or re-enters it: only one wholly inside must come first.
        for (std::size_t c = 0; c < plan.paths.size(); ++c)
            if (parent[c] != kNoContour && c > parent[c]) {
                EXPECT_TRUE(Crosses(plan.paths[c], plan.paths[parent[c]]))
                    << c << " in " << parent[c];
            }
        EXPECT_EQ(plan.report.holes, plan.report.holesBeforeOutline);
        fixtures::ReferenceTour tour(fixtures::RefContours(plan.paths), {});
        const double reference = tour.Run();
        // Within 5 % of the reference on every drawing but this one, where cutting the hole
        // first costs travel that the reference, free of that, does not pay: no tour over its
        // three contours with the hole first comes within 5 % (its open contour starts inside
        // the hole and ends beside the outline), and the planner's is the best of them.
        std::vector<std::size_t> at(plan.paths.size());
        for (std::size_t k = 0; k < tour.Order().size(); ++k) at[tour.Order()[k]] = k;
        bool referenceHolesFirst = true;
        for (std::size_t c = 0; c < plan.paths.size(); ++c)
            if (parent[c] != kNoContour && at[c] > at[parent[c]]) referenceHolesFirst = false;
        static const std::set<std::string> kHolesFirstCosts = {"ezdxf_AC1003_LINE_Example.dxf"};
        if (!kHolesFirstCosts.contains(file.filename().string())) {
            EXPECT_LE(plan.report.rapidLength, reference * 1.05 + 1e-6);
        } else {
            EXPECT_FALSE(referenceHolesFirst);
            const double bound = HolesFirstLowerBound(plan.paths, parent, 512);
            EXPECT_GT(bound, reference * 1.05);
            EXPECT_LE(plan.report.rapidLength, bound * 1.01);
            std::printf("%s: no tour with holes first under %.3f mm (%.3f of the reference)\n",
                        file.filename().c_str(), bound, bound / reference);
        }
        EXPECT_LE(plan.report.rapidLength, plan.report.rapidLengthUnplanned + 1e-6);
        std::printf(
            "%s: %zu contours, %zu holes, planned %.3f mm, reference %.3f mm (%.3f)%s, "
            "drawing order %.3f mm\n",
            file.filename().c_str(), plan.paths.size(), plan.report.holes, plan.report.rapidLength,
            reference, reference > 0 ? plan.report.rapidLength / reference : 1.0,
            referenceHolesFirst ? "" : " (reference cuts holes after their outline)",
            plan.report.rapidLengthUnplanned);
    }
}

}  // namespace
}  // namespace orvalia::cam
