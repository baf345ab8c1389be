#include "cam/toolpath/containment.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>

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

// Closed contours' boxes filed by the cells of a grid laid over them all, for a large drawing:
// a box that holds another holds its lowest corner, so the boxes filed in the cell of that
// corner are the only candidates, besides the few too large to be filed. A sheet of parts
// gets a cell or two a query, where a tree of boxes walks a few dozen nodes scattered in
// memory. Boxes wider than kFiledCells cells either way are kept apart and tried by every
// query; with more than kMostUnfiled of them (contours nested deep, all about as large as the
// drawing) the grid is not used. Whatever the filing, every box that holds the query's box is
// visited once: the same candidates as the tree's.
// Built on up to `threads` threads: the cells are counted and filled by atomic steps, and each
// cell's run is then put in the boxes' order, so the grid is the same on any number of them.
class CornerGrid {
  public:
    CornerGrid(const std::vector<Box>& boxes, unsigned threads) : boxes_(boxes) {
        const std::size_t m = boxes.size();
        if (m == 0) return;
        frame_ = boxes.front();
        std::mutex mutex;
        ForBlocks(
            m,
            [&](std::size_t begin, std::size_t end) {
                Box frame = boxes[begin];
                for (std::size_t i = begin + 1; i < end; ++i) frame.Include(boxes[i]);
                const std::lock_guard lock(mutex);
                frame_.Include(frame);
            },
            threads);
        const double width = frame_.maxX - frame_.minX, height = frame_.maxY - frame_.minY;
        // About one cell a box, square.
        double side = std::sqrt(width * height / static_cast<double>(m));
        if (!(side > 0)) side = std::max(width, height) / static_cast<double>(m);
        if (!(side > 0)) side = 1;
        if (!std::isfinite(side) || !std::isfinite(width) || !std::isfinite(height)) return;
        perCell_ = 1 / side;
        columns_ = Cell(frame_.maxX - frame_.minX, kMostSide) + 1;
        rows_ = Cell(frame_.maxY - frame_.minY, kMostSide) + 1;
        if (!std::isfinite(perCell_) || columns_ * rows_ > 4 * m + 16) return;
        // Counted, then filed from the ends of the cells' runs down, which leaves `first_` at
        // each run's beginning.
        first_.assign(columns_ * rows_ + 1, 0);
        auto span = [&](const Box& b, std::size_t& x0, std::size_t& x1, std::size_t& y0,
                        std::size_t& y1) {
            x0 = Column(b.minX), x1 = Column(b.maxX), y0 = Row(b.minY), y1 = Row(b.maxY);
            return x1 - x0 < kFiledCells && y1 - y0 < kFiledCells;
        };
        // Calls each(i, cell) for every cell of every filed box of [begin, end), and wide(i) for
        // the others.
        auto file = [&](std::size_t begin, std::size_t end, auto&& each, auto&& wide) {
            std::size_t x0, x1, y0, y1;
            for (std::size_t i = begin; i < end; ++i) {
                if (!span(boxes[i], x0, x1, y0, y1)) {
                    wide(i);
                    continue;
                }
                for (std::size_t y = y0; y <= y1; ++y)
                    for (std::size_t x = x0; x <= x1; ++x) each(i, y * columns_ + x);
            }
        };
        std::atomic<bool> tooMany{false};
        ForBlocks(
            m,
            [&](std::size_t begin, std::size_t end) {
                std::vector<std::size_t> wide;
                file(
                    begin, end,
                    [&](std::size_t, std::size_t cell) {
                        std::atomic_ref(first_[cell]).fetch_add(1, std::memory_order_relaxed);
                    },
                    [&](std::size_t i) { wide.push_back(i); });
                if (wide.empty()) return;
                const std::lock_guard lock(mutex);
                unfiled_.insert(unfiled_.end(), wide.begin(), wide.end());
                if (unfiled_.size() > kMostUnfiled) tooMany.store(true);
            },
            threads);
        if (tooMany.load()) return;
        std::sort(unfiled_.begin(), unfiled_.end());
        for (std::size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
        filed_.resize(first_.back());
        ForBlocks(
            m,
            [&](std::size_t begin, std::size_t end) {
                file(
                    begin, end,
                    [&](std::size_t i, std::size_t cell) {
                        const std::size_t at =
                            std::atomic_ref(first_[cell]).fetch_sub(1, std::memory_order_relaxed);
                        filed_[at - 1] = static_cast<std::uint32_t>(i);
                    },
                    [](std::size_t) {});
            },
            threads);
        ForBlocks(
            first_.size() - 1,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t c = begin; c < end; ++c)
                    std::sort(filed_.begin() + static_cast<std::ptrdiff_t>(first_[c]),
                              filed_.begin() + static_cast<std::ptrdiff_t>(first_[c + 1]));
            },
            threads);
        usable_ = true;
    }

    bool Usable() const { return usable_; }

    // Calls visit(i) for every box i that contains the whole box b.
    template <class Visit>
    void Enclosing(const Box& b, Visit&& visit) const {
        if (!frame_.Contains(Point{b.minX, b.minY})) return;
        const std::size_t cell = Row(b.minY) * columns_ + Column(b.minX);
        for (std::size_t k = first_[cell]; k < first_[cell + 1]; ++k)
            if (boxes_[filed_[k]].Contains(b)) visit(filed_[k]);
        for (const std::size_t i : unfiled_)
            if (boxes_[i].Contains(b)) visit(i);
    }

  private:
    static constexpr std::size_t kFiledCells = 4;
    static constexpr std::size_t kMostUnfiled = 64;
    static constexpr std::size_t kMostSide = std::size_t{1} << 20;
    // Monotone in x, so that a box filed from its lowest to its highest cell is found from the
    // cell of any point it holds.
    std::size_t Cell(double offset, std::size_t most) const {
        const double at = std::floor(offset * perCell_);
        return at <= 0 ? 0 : at >= static_cast<double>(most) ? most : static_cast<std::size_t>(at);
    }
    std::size_t Column(double x) const { return Cell(x - frame_.minX, columns_ - 1); }
    std::size_t Row(double y) const { return Cell(y - frame_.minY, rows_ - 1); }

    const std::vector<Box>& boxes_;
    Box frame_;
    double perCell_ = 0;
    std::size_t columns_ = 1, rows_ = 1;
    std::vector<std::size_t> first_;    // by cell: where its boxes begin in filed_
    std::vector<std::uint32_t> filed_;  // the boxes of each cell, in their order
    std::vector<std::size_t> unfiled_;  // the boxes too large to be filed
    bool usable_ = false;
};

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
    const std::vector<Box>& searched = allClosed ? boxes : closedBoxes;
    // A large drawing's boxes are filed in a grid when they suit one, else in a tree.
    // A large drawing laid out by place is looked at once the join is over, while the stages
    // around wait: its grid and searches may have every core but one (on 15, 14 threads took two
    // thirds of the time 8 took).
    const unsigned searching =
        byPlace ? static_cast<unsigned>(OrderedWork<int>::ThreadsBeside(1, 64)) : 0;
    std::optional<CornerGrid> grid;
    if (byPlace) grid.emplace(searched, searching);
    std::optional<BoxTree> tree;
    if (!grid || !grid->Usable()) {
        grid.reset();
        tree.emplace(searched, true, byPlace ? BoxTree::Layout::ByPlace : BoxTree::Layout::Any);
    }
    ForBlocks(
        n,
        [&](std::size_t begin, std::size_t end) {
            std::vector<Point> tests;
            std::vector<std::size_t> candidates;
            for (std::size_t a = begin; a < end; ++a) {
                const Path& inner = contours[a];
                if (inner.segments.empty()) continue;
                candidates.clear();
                auto candidate = [&](std::size_t k) {
                    const std::size_t b = allClosed ? k : closedIndex[k];
                    if (b != a && area[b] > area[a] * (1 + kAreaMargin)) candidates.push_back(b);
                };
                if (grid) {
                    grid->Enclosing(boxes[a], candidate);
                } else {
                    tree->Enclosing(boxes[a], candidate);
                }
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
