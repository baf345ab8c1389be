#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "cam/toolpath/geometry.h"

namespace orvalia::cam {

// The items 0..n-1 in the order of (keys[item], item), as a comparison sort by that pair gives
// them, in linear time; no key may be a NaN, and fewer than 2^32 of them.
std::vector<std::size_t> OrderByKey(const std::vector<double>& keys);

// A static tree over boxes, split at the median of their centres, for nearest-item and
// stabbing queries. Items can be switched off and on again, so that a greedy tour drops what
// it has cut and takes in what has become free. The median split keeps the depth at log n
// whatever the layout, coincident items included; a subtree without active items is skipped,
// so a query never wades through what is switched off. Distances are squared throughout: a
// query only compares them, and a square root per box would be most of its work.
class BoxTree {
  public:
    // How the items come: anyhow (the tree sorts them), or laid out by place already (along a
    // curve through the plane), when the tree keeps their order and only sums up its nodes. Laid
    // out by place, the tree reads the boxes where they are, without a copy (a large drawing's
    // take megabytes of fresh memory): they must then outlive it, unchanged.
    enum class Layout : std::uint8_t { Any, ByPlace };
    explicit BoxTree(const std::vector<Box>& boxes, bool active = true,
                     Layout layout = Layout::Any);
    // Each item on or off as `active` (by item) has it.
    BoxTree(const std::vector<Box>& boxes, const std::vector<std::uint8_t>& active,
            Layout layout = Layout::Any);
    BoxTree(const BoxTree&) = delete;
    BoxTree& operator=(const BoxTree&) = delete;

    std::size_t Size() const { return count_.size(); }
    bool Active(std::size_t item) const { return active_[Where(item)] != 0; }
    void SetActive(std::size_t item, bool active);
    // Every item on or off at once, in linear time.
    void SetAllActive(bool active);
    // Every item on or off at once as `active` (by item) has it, in linear time.
    void SetActive(const std::vector<std::uint8_t>& active);
    const Box& ItemBox(std::size_t item) const { return box_[Where(item)]; }

    // Calls visit(item) for every active item whose box contains p.
    template <class Visit>
    void Stab(Point p, Visit&& visit) const {
        if (Size() > 0) StabIn(0, Size(), p, visit);
    }

    // Calls visit(item) for every active item whose box contains the whole box b: fewer
    // subtrees hold a box than hold one of its points.
    template <class Visit>
    void Enclosing(const Box& b, Visit&& visit) const {
        if (Size() > 0) EnclosingIn(0, Size(), b, visit);
    }

    // The active item nearest to p by `exact(item, bound)`, a squared distance never below the
    // item's squared box distance; Size() when there is none. `bound` is the nearest distance
    // found so far: an exact distance may stop short of its value once it must exceed that.
    // `distance2` receives the item's exact squared distance. Of equally near items looked at, the
    // one of the smallest index wins; a subtree whose box lies exactly as far as the nearest found
    // is not looked into, so an item there ties with it unseen (the result is still the same for
    // the same tree and point).
    template <class Exact>
    std::size_t Nearest(Point p, Exact&& exact, double& distance2) const {
        std::size_t best = Size();
        distance2 = std::numeric_limits<double>::infinity();
        if (Size() > 0) NearestIn(0, Size(), p, exact, best, distance2);
        return best;
    }

    // The k active items nearest to p by squared box distance (for points: the plain squared
    // distance), nearest first, skipping `except`.
    void KNearest(Point p, std::size_t k, std::size_t except,
                  std::vector<std::pair<double, std::size_t>>& out) const;

  private:
    // From this many items on, the tree is built by sorting them along a curve rather than by
    // median splits: the sort takes a fraction of the time, and a query a little longer. Below
    // it the build costs nothing worth saving.
    static constexpr std::size_t kCurveItems = 8'192;
    // `each` (by item), if given, switches the items, else `active` all of them.
    BoxTree(const std::vector<Box>& boxes, const std::uint8_t* each, bool active, Layout layout);
    static std::size_t Mid(std::size_t lo, std::size_t hi) { return lo + (hi - lo) / 2; }
    // The item at a position, and the position of an item: the same number laid out by place.
    std::size_t ItemAt(std::size_t at) const { return order_.empty() ? at : order_[at]; }
    std::size_t Where(std::size_t item) const { return where_.empty() ? item : where_[item]; }
    void Build(const std::vector<Box>& boxes);
    // The node boxes (where `boxes`) and the active counts of the subtree [lo, hi).
    void Sum(std::size_t lo, std::size_t hi, bool boxes);

    template <class Visit>
    void StabIn(std::size_t lo, std::size_t hi, Point p, Visit& visit) const {
        while (lo < hi) {
            const std::size_t mid = Mid(lo, hi);
            if (count_[mid] == 0 || !nodeBox_[mid].Contains(p)) return;
            if (active_[mid] && box_[mid].Contains(p)) visit(ItemAt(mid));
            StabIn(lo, mid, p, visit);
            lo = mid + 1;
        }
    }

    template <class Visit>
    void EnclosingIn(std::size_t lo, std::size_t hi, const Box& b, Visit& visit) const {
        while (lo < hi) {
            const std::size_t mid = Mid(lo, hi);
            if (count_[mid] == 0 || !nodeBox_[mid].Contains(b)) return;
            if (active_[mid] && box_[mid].Contains(b)) visit(ItemAt(mid));
            EnclosingIn(lo, mid, b, visit);
            lo = mid + 1;
        }
    }

    template <class Exact>
    void NearestIn(std::size_t lo, std::size_t hi, Point p, Exact& exact, std::size_t& best,
                   double& distance) const {
        const std::size_t mid = Mid(lo, hi);
        if (count_[mid] == 0 || nodeBox_[mid].Distance2(p) >= distance) return;
        NearestBelow(lo, hi, p, exact, best, distance);
    }

    // NearestIn for a node already known to be worth a look; each child's box distance is
    // worked out once, here, not again by the child. The nearer child first, the other
    // afterwards if it is still nearer than the nearest found then: a depth-first walk, kept on
    // a stack of its own (one child put off a level at most) rather than by recursion, whose
    // calls cost a search more than its nodes do.
    template <class Exact>
    void NearestBelow(std::size_t lo, std::size_t hi, Point p, Exact& exact, std::size_t& best,
                      double& distance) const {
        struct Later {
            std::size_t lo, hi;
            double box;
        };
        Later later[64];
        std::size_t waiting = 0;
        for (;;) {
            const std::size_t mid = Mid(lo, hi);
            if (active_[mid] && box_[mid].Distance2(p) < distance) {
                const std::size_t item = ItemAt(mid);
                const double d = exact(item, distance);
                if (d < distance || (d == distance && item < best)) distance = d, best = item;
            }
            const bool hasLeft = lo < mid, hasRight = mid + 1 < hi;
            const std::size_t l = Mid(lo, mid), r = Mid(mid + 1, hi);
            const bool liveLeft = hasLeft && count_[l] > 0, liveRight = hasRight && count_[r] > 0;
            // A child without active items is never looked into, whichever comes first.
            const double left = liveLeft ? nodeBox_[l].Distance2(p) : distance;
            const double right = liveRight ? nodeBox_[r].Distance2(p) : distance;
            const bool leftFirst = left <= right;
            const bool liveNear = leftFirst ? liveLeft : liveRight;
            const bool liveFar = leftFirst ? liveRight : liveLeft;
            const double near = leftFirst ? left : right, far = leftFirst ? right : left;
            // The nearest found only comes nearer: a child not nearer now never will be.
            if (liveFar && far < distance) {
                later[waiting++] = leftFirst ? Later{mid + 1, hi, far} : Later{lo, mid, far};
            }
            if (liveNear && near < distance) {
                if (leftFirst) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
                continue;
            }
            for (;;) {
                if (waiting == 0) return;
                const Later& next = later[--waiting];
                if (next.box < distance) {
                    lo = next.lo, hi = next.hi;
                    break;
                }
            }
        }
    }

    // All by position in the tree (node [lo, hi) holds the item at Mid(lo, hi)), so that a
    // query reads neighbouring memory rather than jumping through the item numbers.
    std::vector<std::size_t> order_;    // position -> item; none laid out by place
    std::vector<std::size_t> where_;    // item -> position; none laid out by place
    std::vector<Box> ownBoxes_;         // the boxes by position, unless read where they are
    const Box* box_ = nullptr;          // the item's box
    std::vector<std::uint8_t> active_;  // the item's switch
    std::vector<Box> nodeBox_;          // the union of the subtree's boxes
    std::vector<std::uint32_t> count_;  // the subtree's active items
    // The node above, so that switching an item walks up to the root without searching down.
    static constexpr std::uint32_t kRoot = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> up_;
};

}  // namespace orvalia::cam
