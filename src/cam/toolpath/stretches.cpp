#include "cam/toolpath/stretches.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <optional>
#include <utility>

#include "cam/toolpath/containment.h"
#include "cam/toolpath/geometry.h"
#include "cam/toolpath/parallel.h"
#include "platform/ordered_work.h"

namespace orvalia::cam {
namespace {

// Work for a stretch's improving moves when the caller names no budget, in units a contour:
// as much as a whole large drawing's tour had when it was planned in one piece.
constexpr std::uint64_t kUnitsPerContour = 8;

}  // namespace

StretchLayout PlanStretches(const std::vector<Path>& contours, std::vector<std::size_t>& parent) {
    const std::size_t n = contours.size();
    const std::size_t count = std::max<std::size_t>(1, n / kStretchContours);
    // Each contour's stretch by its place, then outlines moved behind their holes: deepest
    // first, so that an outline follows holes that are already where they stay.
    std::vector<std::size_t> stretch(n);
    ForBlocks(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c)
            stretch[c] = contours[c].segments.empty() ? count : c * count / n;
    });
    // A sheet of parts nests one deep: holes in outlines, none in a hole, and then the order of
    // the moves does not matter (each hole's stretch is where it stays).
    bool deep = false;
    for (std::size_t c = 0; c < n && !deep; ++c)
        deep = parent[c] != kNoContour && parent[parent[c]] != kNoContour;
    std::vector<std::size_t> byDepth(n);
    if (deep) {
        const std::vector<std::size_t> depth = NestingDepths(parent);
        std::size_t deepest = 0;
        for (std::size_t d : depth) deepest = std::max(deepest, d);
        std::vector<std::size_t> atDepth(deepest + 2, 0);
        for (std::size_t d : depth) ++atDepth[d + 1];
        for (std::size_t d = 0; d <= deepest; ++d) atDepth[d + 1] += atDepth[d];
        for (std::size_t c = 0; c < n; ++c) byDepth[atDepth[depth[c]]++] = c;
    }
    for (std::size_t k = n; k-- > 0;) {
        const std::size_t c = deep ? byDepth[k] : k, up = parent[c];
        if (up != kNoContour) stretch[up] = std::max(stretch[up], stretch[c]);
    }
    // Stable by stretch: within one, contours keep their places.
    std::vector<std::size_t> first(count + 2, 0);
    for (std::size_t s : stretch) ++first[s + 1];
    for (std::size_t s = 0; s <= count; ++s) first[s + 1] += first[s];
    // Where each contour goes, and from where each place gets its contour (in the array of
    // the depths' order, which is spent).
    StretchLayout layout;
    std::vector<std::size_t> where(n), &from = layout.from;
    from = std::move(byDepth);
    {
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        for (std::size_t c = 0; c < n; ++c) from[where[c] = fill[stretch[c]]++] = c;
    }
    // The containers by place, in the contours' order (their places are where's).
    std::vector<std::size_t> byPlace(n);
    ForBlocks(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t s = begin; s < end; ++s) {
            const std::size_t up = parent[from[s]];
            byPlace[s] = up == kNoContour ? kNoContour : where[up];
        }
    });
    parent = std::move(byPlace);
    first.pop_back();  // the contours with nothing to cut begin where the last stretch ends
    layout.first = std::move(first);
    return layout;
}

std::vector<std::size_t> LayStretches(std::vector<Path>& contours,
                                      std::vector<std::size_t>& parent) {
    StretchLayout layout = PlanStretches(contours, parent);
    const std::size_t n = contours.size();
    std::vector<std::size_t>& from = layout.from;
    // Every contour to its place where it is: each cycle of the moves is followed once, from a
    // place to the one its contour comes from, with one contour in hand, not into a second
    // array of them (fresh memory faults a page at a time, and a large drawing's contours take
    // thousands). A place filled comes from itself.
    for (std::size_t s = 0; s < n; ++s) {
        if (from[s] == s) continue;
        Path held = std::move(contours[s]);
        std::size_t at = s;
        for (std::size_t source = from[at]; source != s; source = from[at]) {
            contours[at] = std::move(contours[source]);
            from[at] = at;
            at = source;
        }
        contours[at] = std::move(held);
        from[at] = at;
    }
    return std::move(layout.first);
}

void TourStretches(std::span<Path> contours, std::span<const std::size_t> parent,
                   std::span<const std::size_t> first, const OrderOptions& options,
                   TourThreads threads, const std::function<void(TouredStretch&&)>& take,
                   const std::function<void()>& meanwhile,
                   const std::function<void(std::size_t k, TouredStretch&)>& ready,
                   std::span<const std::size_t> from,
                   const std::function<void(std::size_t k)>& after) {
    if (first.size() < 2) return;
    const std::size_t stretches = first.size() - 1, n = first.back();
    const std::size_t most = std::max(threads.first, threads.then);
    // With `after`, each stretch is handed on through a promise of its own, before its job
    // ends; the jobs end (and so use the promises) before these go.
    std::vector<std::promise<TouredStretch>> handed(after ? stretches : 0);
    std::vector<std::future<TouredStretch>> coming;
    for (std::promise<TouredStretch>& promise : handed) coming.push_back(promise.get_future());
    OrderedWork<TouredStretch> work(most > 1 ? most : 0, stretches);
    if (threads.first < most) work.Narrow(threads.first);
    // Where each stretch starts, before any stretch takes its contours away.
    auto at = [&](std::size_t c) -> Path& { return Placed(contours, from, c); };
    std::vector<Point> starts(stretches, options.start);
    for (std::size_t k = 1; k < stretches; ++k)
        if (first[k] > 0) starts[k] = at(first[k] - 1).segments.front().start;
    for (std::size_t k = 0; k < stretches; ++k) {
        const std::size_t begin = first[k], end = first[k + 1];
        const Point start = starts[k];
        auto tour = [=, &ready] {
            std::vector<std::size_t> local(end - begin);
            for (std::size_t c = begin; c < end; ++c) {
                const std::size_t up = parent[c];
                // A container in a later stretch is cut after the whole of this one.
                local[c - begin] = up >= begin && up < end ? up - begin : kNoContour;
            }
            OrderOptions own;
            own.start = start;
            own.budget =
                options.budget != 0
                    ? std::max<std::uint64_t>(
                          1, static_cast<std::uint64_t>(static_cast<double>(options.budget) *
                                                        static_cast<double>(end - begin) /
                                                        static_cast<double>(n)))
                    : kUnitsPerContour * (end - begin);
            // Taken from where they are into an array of the stretch's own, on this thread.
            std::vector<Path> taken;
            std::span<Path> stretch = contours.subspan(begin, end - begin);
            if (!from.empty()) {
                taken.reserve(end - begin);
                for (std::size_t c = begin; c < end; ++c) taken.push_back(std::move(at(c)));
                stretch = taken;
            }
            TouredStretch toured = TourStretch(stretch, local, own);
            for (Visit& v : toured.visits) v.contour += begin;
            if (ready) ready(k, toured);
            return toured;
        };
        if (!after) {
            work.Submit(tour);
            continue;
        }
        work.Submit([tour, k, &handed, &after] {
            try {
                handed[k].set_value(tour());
            } catch (...) {
                handed[k].set_exception(std::current_exception());
                return TouredStretch{};
            }
            after(k);
            return TouredStretch{};
        });
    }
    work.Close();
    // `meanwhile` on a thread beside when the tours have threads of their own: here it would
    // keep the first stretch from being handed on for as long as it takes.
    OrderedWork<int> beside(most > 1 && meanwhile ? 1 : 0, 1);
    if (meanwhile) {
        beside.Submit([&meanwhile] {
            meanwhile();
            return 0;
        });
    }
    beside.Close();
    for (std::size_t k = 0; k < stretches; ++k) {
        TouredStretch toured = after ? coming[k].get() : std::move(*work.Take());
        if (k == 0 && threads.then != threads.first) work.Narrow(threads.then);
        take(std::move(toured));
        if (after) work.Take();  // what `after` threw, in its place
    }
    beside.Take();
}

}  // namespace orvalia::cam
