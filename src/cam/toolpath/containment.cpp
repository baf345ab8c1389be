#include "cam/toolpath/containment.h"

#include <algorithm>
#include <cmath>

#include "cam/toolpath/box_tree.h"
#include "cam/toolpath/geometry.h"
#include "cam/toolpath/parallel.h"
#include "platform/ordered_work.h"

namespace orvalia::cam {
namespace {

// A point this close to a boundary is on it: far below the join tolerance and the programs'
// thousandth, far above the rounding of double coordinates of a few metres.
constexpr double kOnBoundary = 1e-6;
// Relative margin between areas: equal contours (a line drawn twice) contain nothing.
constexpr double kAreaMargin = 1e-9;
// Points of a contour tried against another before they count as touching it only.
constexpr std::size_t kTestPoints = 5;

}  // namespace

void Extents::Of(std::size_t c, const Path& contour) {
    boxes[c] = Bounds(contour);
    areas[c] = contour.closed && !contour.segments.empty() ? std::abs(SignedArea(contour)) : 0;
}

std::vector<std::size_t> ContainingContours(const std::vector<Path>& contours, bool byPlace,
                                            const Extents* given) {
    const std::size_t n = contours.size();
    std::vector<std::size_t> parent(n, kNoContour);
    Extents own;
    if (!given) {
        own.boxes.resize(n);
        own.areas.resize(n);
        // Each contour's box and area, and then its container, are its own: worked out in
        // blocks, on several threads for a large drawing, with the same result.
        ForBlocks(n, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) own.Of(i, contours[i]);
        });
    }
    const std::vector<Box>& boxes = given ? given->boxes : own.boxes;
    const std::vector<double>& area = given ? given->areas : own.areas;
    // The tree holds the closed contours; when every contour is one (a sheet of parts), it is
    // built over the boxes as they are, without a copy.
    auto closed = [&](std::size_t i) {
        return contours[i].closed && !contours[i].segments.empty();
    };
    bool allClosed = true;
    if (given && given->allClosed) {
        allClosed = *given->allClosed;
    } else {
        for (std::size_t i = 0; i < n && allClosed; ++i) allClosed = closed(i);
    }
    std::vector<Box> closedBoxes;
    std::vector<std::size_t> closedIndex;
    if (!allClosed) {
        for (std::size_t i = 0; i < n; ++i) {
            if (closed(i)) {
                closedBoxes.push_back(boxes[i]);
                closedIndex.push_back(i);
            }
        }
    }
    const BoxTree tree(allClosed ? boxes : closedBoxes, true,
                       byPlace ? BoxTree::Layout::ByPlace : BoxTree::Layout::Any);
    // A large drawing laid out by place is looked at once the join is over, while the stages
    // around wait: its searches may have every core but one (on 15, 14 threads took two thirds
    // of the time 8 took).
    const unsigned searching =
        byPlace ? static_cast<unsigned>(OrderedWork<int>::ThreadsBeside(1, 64)) : 0;
    ForBlocks(
        n,
        [&](std::size_t begin, std::size_t end) {
            std::vector<Point> tests;
            std::vector<std::size_t> candidates;
            for (std::size_t a = begin; a < end; ++a) {
                const Path& inner = contours[a];
                if (inner.segments.empty()) continue;
                candidates.clear();
                tree.Enclosing(boxes[a], [&](std::size_t k) {
                    const std::size_t b = allClosed ? k : closedIndex[k];
                    if (b != a && area[b] > area[a] * (1 + kAreaMargin)) candidates.push_back(b);
                });
                if (candidates.empty()) continue;
                // The test points beyond the start are made only when one lies on a boundary.
                tests.assign(1, inner.segments.front().start);
                auto test = [&](std::size_t i) -> const Point* {
                    if (i >= kTestPoints || i > inner.segments.size()) return nullptr;
                    if (i == tests.size()) tests.push_back(Midpoint(inner.segments[i - 1]));
                    return &tests[i];
                };
                // The smallest container is the immediate one: containers of a contour nest.
                std::sort(candidates.begin(), candidates.end(), [&](std::size_t x, std::size_t y) {
                    return area[x] < area[y] || (area[x] == area[y] && x < y);
                });
                for (std::size_t b : candidates) {
                    bool inside = false, decided = false;
                    for (std::size_t i = 0; const Point* p = test(i); ++i) {
                        bool onBoundary = false;
                        inside = Inside(contours[b], *p, kOnBoundary, onBoundary);
                        if (!onBoundary) {
                            decided = true;
                            break;
                        }
                    }
                    if (decided && inside) {
                        parent[a] = b;
                        break;
                    }
                }
            }
        },
        searching);
    return parent;
}

std::vector<std::size_t> NestingDepths(std::span<const std::size_t> parent) {
    const std::size_t n = parent.size();
    constexpr std::size_t kUnknown = kNoContour;
    std::vector<std::size_t> depth(n, kUnknown);
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < n; ++i) {
        // Walk up to a contour of known depth without recursion: nesting may be deep.
        chain.clear();
        std::size_t at = i;
        while (at != kNoContour && depth[at] == kUnknown) chain.push_back(at), at = parent[at];
        std::size_t d = at == kNoContour ? 0 : depth[at] + 1;
        for (std::size_t k = chain.size(); k-- > 0;) depth[chain[k]] = d++;
    }
    return depth;
}

}  // namespace orvalia::cam
