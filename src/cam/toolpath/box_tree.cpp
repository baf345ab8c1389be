#include "cam/toolpath/box_tree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <queue>

namespace orvalia::cam {
namespace {

struct Range {
    std::size_t lo, hi;
};

// A coordinate's bits, ordered as unsigned numbers as the coordinates are (none a NaN), equal
// only for equal coordinates: -0 is taken as +0.
std::uint64_t OrderedBits(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v + 0.0);
    return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

struct Keyed {
    std::uint64_t key;
    std::uint32_t item;
};

// Sorts by key, equal keys kept in their order: kDigitBits of the key at a time from the lowest,
// each pass stable, a pass whose digit all keys share skipped: the same order as a comparison
// sort by (key, item) gives, without its branches on ties, which mispredict.
void RadixSort(std::vector<Keyed>& keyed, std::vector<Keyed>& spare) {
    constexpr int kDigitBits = 8, kDigits = (64 + kDigitBits - 1) / kDigitBits;
    constexpr std::uint64_t kMask = (std::uint64_t{1} << kDigitBits) - 1;
    using Counts = std::array<std::uint32_t, std::size_t{1} << kDigitBits>;
    const std::size_t n = keyed.size();
    std::array<Counts, kDigits> counts{};
    for (const Keyed& k : keyed)
        for (int d = 0; d < kDigits; ++d) ++counts[d][(k.key >> (kDigitBits * d)) & kMask];
    spare.resize(n);
    for (int d = 0; d < kDigits; ++d) {
        Counts& count = counts[d];
        const int shift = kDigitBits * d;
        if (count[(keyed[0].key >> shift) & kMask] == n) continue;
        std::uint32_t at = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t here = c;
            c = at;
            at += here;
        }
        for (const Keyed& k : keyed) spare[count[(k.key >> shift) & kMask]++] = k;
        keyed.swap(spare);
    }
}

}  // namespace

std::vector<std::size_t> OrderByKey(const std::vector<double>& keys) {
    const std::size_t n = keys.size();
    std::vector<std::size_t> order(n);
    if (n == 0) return order;
    std::vector<Keyed> keyed(n), spare;
    for (std::size_t i = 0; i < n; ++i)
        keyed[i] = {OrderedBits(keys[i]), static_cast<std::uint32_t>(i)};
    RadixSort(keyed, spare);
    for (std::size_t i = 0; i < n; ++i) order[i] = keyed[i].item;
    return order;
}

BoxTree::BoxTree(const std::vector<Box>& boxes, bool active, Layout layout)
    : BoxTree(boxes, nullptr, active, layout) {}

BoxTree::BoxTree(const std::vector<Box>& boxes, const std::vector<std::uint8_t>& active,
                 Layout layout)
    : BoxTree(boxes, active.data(), false, layout) {}

BoxTree::BoxTree(const std::vector<Box>& boxes, const std::uint8_t* each, bool active,
                 Layout layout)
    : active_(boxes.size(), active ? 1 : 0),
      nodeBox_(boxes.size()),
      count_(boxes.size()),
      up_(boxes.size(), kRoot) {
    if (layout == Layout::ByPlace) {
        box_ = boxes.data();
    } else {
        order_.resize(boxes.size());
        where_.resize(boxes.size());
        ownBoxes_.resize(boxes.size());
        Build(boxes);
        for (std::size_t i = 0; i < order_.size(); ++i) {
            where_[order_[i]] = i;
            ownBoxes_[i] = boxes[order_[i]];
        }
        box_ = ownBoxes_.data();
    }
    if (each)
        for (std::size_t item = 0; item < Size(); ++item) active_[Where(item)] = each[item] ? 1 : 0;
    if (Size() > 0) Sum(0, Size(), true);
}

void BoxTree::Build(const std::vector<Box>& boxes) {
    const std::size_t n = boxes.size();
    if (n == 0) return;
    if (n >= kCurveItems) {
        // The items along a Hilbert curve through their centres: a range of the curve is a
        // compact patch of the plane, so the halves of every range make a tree nearly as tight
        // as median splits, for one sort instead of a partition at every level.
        Box frame{boxes[0].minX + boxes[0].maxX, boxes[0].minY + boxes[0].maxY,
                  boxes[0].minX + boxes[0].maxX, boxes[0].minY + boxes[0].maxY};
        for (const Box& b : boxes) frame.Include(Point{b.minX + b.maxX, b.minY + b.maxY});
        std::vector<std::pair<std::uint64_t, std::size_t>> keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Box& b = boxes[i];
            keys[i] = {HilbertIndex({b.minX + b.maxX, b.minY + b.maxY}, frame), i};
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t i = 0; i < n; ++i) order_[i] = keys[i].second;
        return;
    }
    // The items with their centres (doubled) side by side: the splits compare centres over and
    // over, and reading them from the boxes through the order costs a cache miss each.
    struct Item {
        double x, y;
        std::size_t index;
    };
    std::vector<Item> items(n);
    bool ordered = true;  // no centre is NaN: the items are in a strict order along each axis
    for (std::size_t i = 0; i < n; ++i) {
        const Box& b = boxes[i];
        items[i] = {b.minX + b.maxX, b.minY + b.maxY, i};
        if (std::isnan(items[i].x) || std::isnan(items[i].y)) ordered = false;
    }
    if (ordered) {
        // The items kept sorted along both axes: a range's spread is then the ends of its lists,
        // its median the middle of one, and the split a stable partition of the other. In a strict
        // order every range holds the same items as partial sorts at every level would leave
        // there, so the tree is the same as theirs (as a NaN would not let it be). The lists are
        // in the order of (centre, item), as a comparison sort would leave them.
        std::vector<std::uint32_t> byX(n), byY(n), scratch(n + 1);
        std::vector<Keyed> keyed(n), spare;
        for (int axis = 0; axis < 2; ++axis) {
            for (std::size_t i = 0; i < n; ++i)
                keyed[i] = {OrderedBits(axis == 0 ? items[i].x : items[i].y),
                            static_cast<std::uint32_t>(i)};
            RadixSort(keyed, spare);
            std::vector<std::uint32_t>& list = axis == 0 ? byX : byY;
            for (std::size_t i = 0; i < n; ++i) list[i] = keyed[i].item;
        }
        std::vector<std::uint8_t> side(n);  // 0: left of the split, 1: the split, 2: right of it
        // A range of up to three items splits into single ones: each lies where the list along
        // its axis has it, and no partition is needed. Ranges wait on a stack of their own, one
        // per level at most.
        Range ranges[2 * 64];
        std::size_t waiting = 0;
        ranges[waiting++] = {0, n};
        while (waiting > 0) {
            const auto [l, h] = ranges[--waiting];
            const double spreadX = items[byX[h - 1]].x - items[byX[l]].x;
            const double spreadY = items[byY[h - 1]].y - items[byY[l]].y;
            const bool alongX = spreadX >= spreadY;
            std::uint32_t* along = alongX ? byX.data() : byY.data();
            std::uint32_t* across = alongX ? byY.data() : byX.data();
            if (h - l <= 3) {
                for (std::size_t k = l; k < h; ++k) order_[k] = along[k];
                continue;
            }
            const std::size_t mid = Mid(l, h);
            order_[mid] = along[mid];
            for (std::size_t k = l; k < mid; ++k) side[along[k]] = 0;
            side[along[mid]] = 1;
            for (std::size_t k = mid + 1; k < h; ++k) side[along[k]] = 2;
            // Without branches, which the sides would mispredict half the time: each item is
            // written to both sides' next places and counted on its own, and what is written
            // beyond a side's end (at mid or h: the scratch has a place more) is overwritten or
            // left out.
            std::size_t left = l, right = mid + 1;
            for (std::size_t k = l; k < h; ++k) {
                const std::uint32_t item = across[k];
                const std::uint8_t where = side[item];
                scratch[left] = item;
                scratch[right] = item;
                left += where == 0;
                right += where == 2;
            }
            std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(l),
                      scratch.begin() + static_cast<std::ptrdiff_t>(h), across + l);
            across[mid] = along[mid];
            ranges[waiting++] = {l, mid};
            ranges[waiting++] = {mid + 1, h};
        }
        return;
    }
    std::vector<Range> todo{{0, n}};
    while (!todo.empty()) {
        const auto [l, h] = todo.back();
        todo.pop_back();
        if (l >= h) continue;
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(l);
        const auto last = items.begin() + static_cast<std::ptrdiff_t>(h);
        Box spread{first->x, first->y, first->x, first->y};
        for (auto it = first; it != last; ++it) spread.Include(Point{it->x, it->y});
        const bool alongX = spread.maxX - spread.minX >= spread.maxY - spread.minY;
        const std::size_t mid = Mid(l, h);
        std::nth_element(first, items.begin() + static_cast<std::ptrdiff_t>(mid), last,
                         [alongX](const Item& a, const Item& b) {
                             const double ca = alongX ? a.x : a.y, cb = alongX ? b.x : b.y;
                             return ca < cb || (ca == cb && a.index < b.index);
                         });
        todo.push_back({l, mid});
        todo.push_back({mid + 1, h});
    }
    for (std::size_t i = 0; i < n; ++i) order_[i] = items[i].index;
}

// Children before their parent, by recursion: the depth is log n, and a walk with a stack of
// its own took several times as long on a large drawing.
void BoxTree::Sum(std::size_t lo, std::size_t hi, bool boxes) {
    const std::size_t mid = Mid(lo, hi);
    std::uint32_t count = active_[mid];
    if (lo < mid) Sum(lo, mid, boxes), count += count_[Mid(lo, mid)];
    if (mid + 1 < hi) Sum(mid + 1, hi, boxes), count += count_[Mid(mid + 1, hi)];
    count_[mid] = count;
    if (!boxes) return;
    if (lo < mid) up_[Mid(lo, mid)] = static_cast<std::uint32_t>(mid);
    if (mid + 1 < hi) up_[Mid(mid + 1, hi)] = static_cast<std::uint32_t>(mid);
    Box box = box_[mid];
    if (lo < mid) box.Include(nodeBox_[Mid(lo, mid)]);
    if (mid + 1 < hi) box.Include(nodeBox_[Mid(mid + 1, hi)]);
    nodeBox_[mid] = box;
}

void BoxTree::SetAllActive(bool active) {
    std::fill(active_.begin(), active_.end(), active ? 1 : 0);
    if (Size() > 0) Sum(0, Size(), false);
}

void BoxTree::SetActive(const std::vector<std::uint8_t>& active) {
    for (std::size_t item = 0; item < Size(); ++item) active_[Where(item)] = active[item] ? 1 : 0;
    if (Size() > 0) Sum(0, Size(), false);
}

void BoxTree::SetActive(std::size_t item, bool active) {
    const std::size_t at = Where(item);
    if ((active_[at] != 0) == active) return;
    active_[at] = active ? 1 : 0;
    // From the item's node up to the root.
    for (std::uint32_t node = static_cast<std::uint32_t>(at); node != kRoot; node = up_[node])
        count_[node] = active ? count_[node] + 1 : count_[node] - 1;
}

void BoxTree::KNearest(Point p, std::size_t k, std::size_t except,
                       std::vector<std::pair<double, std::size_t>>& out) const {
    out.clear();
    if (k == 0 || Size() == 0) return;
    std::priority_queue<std::pair<double, std::size_t>> found;  // the farthest on top
    auto bound = [&] {
        return found.size() < k ? std::numeric_limits<double>::infinity() : found.top().first;
    };
    std::vector<Range> stack{{0, Size()}};
    while (!stack.empty()) {
        const auto [lo, hi] = stack.back();
        stack.pop_back();
        if (lo >= hi) continue;
        const std::size_t mid = Mid(lo, hi);
        if (count_[mid] == 0 || nodeBox_[mid].Distance2(p) >= bound()) continue;
        const std::size_t item = ItemAt(mid);
        if (active_[mid] && item != except) {
            const double d = box_[mid].Distance2(p);
            if (d < bound() || (found.size() == k && d == bound() && item < found.top().second)) {
                found.emplace(d, item);
                if (found.size() > k) found.pop();
            }
        }
        const bool hasLeft = lo < mid, hasRight = mid + 1 < hi;
        const double left = hasLeft ? nodeBox_[Mid(lo, mid)].Distance2(p) : 0;
        const double right = hasRight ? nodeBox_[Mid(mid + 1, hi)].Distance2(p) : 0;
        // The nearer child goes on top of the stack, so that it tightens the bound first.
        if (left <= right) {
            if (hasRight) stack.push_back({mid + 1, hi});
            if (hasLeft) stack.push_back({lo, mid});
        } else {
            if (hasLeft) stack.push_back({lo, mid});
            if (hasRight) stack.push_back({mid + 1, hi});
        }
    }
    out.resize(found.size());
    for (std::size_t i = out.size(); i-- > 0;) out[i] = found.top(), found.pop();
}

}  // namespace orvalia::cam
