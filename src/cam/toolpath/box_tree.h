#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "cam/toolpath/geometry.h"

namespace orvalia::cam {

// A static tree over boxes, split at the median of their centres, for nearest-item and
// stabbing queries. Items can be switched off and on again, so that a greedy tour drops what
// it has cut and takes in what has become free. The median split keeps the depth at log n
// whatever the layout, coincident items included; a subtree without active items is skipped,
// so a query never wades through what is switched off.
class BoxTree {
  public:
    explicit BoxTree(std::vector<Box> boxes, bool active = true);

    std::size_t Size() const { return boxes_.size(); }
    bool Active(std::size_t item) const { return active_[item] != 0; }
    void SetActive(std::size_t item, bool active);
    const Box& ItemBox(std::size_t item) const { return boxes_[item]; }

    // Calls visit(item) for every active item whose box contains p.
    template <class Visit>
    void Stab(Point p, Visit&& visit) const {
        if (!order_.empty()) StabIn(0, order_.size(), p, visit);
    }

    // The active item nearest to p by `exact(item)`, a distance never below the item's box
    // distance; size when there is none. `distance` receives the item's exact distance.
    template <class Exact>
    std::size_t Nearest(Point p, Exact&& exact, double& distance) const {
        std::size_t best = boxes_.size();
        distance = std::numeric_limits<double>::infinity();
        if (!order_.empty()) NearestIn(0, order_.size(), p, exact, best, distance);
        return best;
    }

    // The k active items nearest to p by box distance (for points: the plain distance),
    // nearest first, skipping `except`.
    void KNearest(Point p, std::size_t k, std::size_t except,
                  std::vector<std::pair<double, std::size_t>>& out) const;

  private:
    static std::size_t Mid(std::size_t lo, std::size_t hi) { return lo + (hi - lo) / 2; }
    void Build(std::size_t lo, std::size_t hi);

    template <class Visit>
    void StabIn(std::size_t lo, std::size_t hi, Point p, Visit& visit) const {
        while (lo < hi) {
            const std::size_t mid = Mid(lo, hi);
            if (count_[mid] == 0 || !nodeBox_[mid].Contains(p)) return;
            const std::size_t item = order_[mid];
            if (active_[item] && boxes_[item].Contains(p)) visit(item);
            StabIn(lo, mid, p, visit);
            lo = mid + 1;
        }
    }

    template <class Exact>
    void NearestIn(std::size_t lo, std::size_t hi, Point p, Exact& exact, std::size_t& best,
                   double& distance) const {
        const std::size_t mid = Mid(lo, hi);
        if (count_[mid] == 0 || nodeBox_[mid].Distance(p) >= distance) return;
        const std::size_t item = order_[mid];
        if (active_[item] && boxes_[item].Distance(p) < distance) {
            const double d = exact(item);
            if (d < distance || (d == distance && item < best)) distance = d, best = item;
        }
        const bool hasLeft = lo < mid, hasRight = mid + 1 < hi;
        const double left = hasLeft ? nodeBox_[Mid(lo, mid)].Distance(p) : distance;
        const double right = hasRight ? nodeBox_[Mid(mid + 1, hi)].Distance(p) : distance;
        if (left <= right) {
            if (hasLeft && left < distance) NearestIn(lo, mid, p, exact, best, distance);
            if (hasRight && right < distance) NearestIn(mid + 1, hi, p, exact, best, distance);
        } else {
            if (hasRight && right < distance) NearestIn(mid + 1, hi, p, exact, best, distance);
            if (hasLeft && left < distance) NearestIn(lo, mid, p, exact, best, distance);
        }
    }

    std::vector<Box> boxes_;
    std::vector<std::uint8_t> active_;
    std::vector<std::size_t> order_;    // items in tree order; node [lo, hi) holds order_[mid]
    std::vector<std::size_t> where_;    // item -> its index in order_
    std::vector<Box> nodeBox_;          // by mid: the union of the subtree's boxes
    std::vector<std::uint32_t> count_;  // by mid: the subtree's active items
};

}  // namespace orvalia::cam
