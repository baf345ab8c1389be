#include "cam/toolpath/box_tree.h"

#include <queue>

namespace orvalia::cam {

BoxTree::BoxTree(std::vector<Box> boxes, bool active)
    : boxes_(std::move(boxes)),
      active_(boxes_.size(), active ? 1 : 0),
      order_(boxes_.size()),
      where_(boxes_.size()),
      nodeBox_(boxes_.size()),
      count_(boxes_.size()) {
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    Build(0, order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) where_[order_[i]] = i;
}

void BoxTree::Build(std::size_t lo, std::size_t hi) {
    // An explicit stack: the depth is log n, but the recursion would be per call anyway.
    struct Range {
        std::size_t lo, hi;
    };
    std::vector<Range> todo{{lo, hi}};
    // The items with their centres (doubled) side by side: the splits compare centres over and
    // over, and reading them from the boxes through the order costs a cache miss each.
    struct Item {
        double x, y;
        std::size_t index;
    };
    std::vector<Item> items(hi - lo);
    for (std::size_t i = lo; i < hi; ++i) {
        const Box& b = boxes_[order_[i]];
        items[i - lo] = {b.minX + b.maxX, b.minY + b.maxY, order_[i]};
    }
    while (!todo.empty()) {
        const auto [l, h] = todo.back();
        todo.pop_back();
        if (l >= h) continue;
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(l - lo);
        const auto last = items.begin() + static_cast<std::ptrdiff_t>(h - lo);
        Box spread{first->x, first->y, first->x, first->y};
        for (auto it = first; it != last; ++it) spread.Include(Point{it->x, it->y});
        const bool alongX = spread.maxX - spread.minX >= spread.maxY - spread.minY;
        const std::size_t mid = Mid(l, h);
        std::nth_element(first, items.begin() + static_cast<std::ptrdiff_t>(mid - lo), last,
                         [alongX](const Item& a, const Item& b) {
                             const double ca = alongX ? a.x : a.y, cb = alongX ? b.x : b.y;
                             return ca < cb || (ca == cb && a.index < b.index);
                         });
        todo.push_back({l, mid});
        todo.push_back({mid + 1, h});
    }
    for (std::size_t i = lo; i < hi; ++i) order_[i] = items[i - lo].index;
    // Union boxes and counts bottom-up: a node's children have smaller ranges, so visiting
    // ranges by increasing length works; a post-order walk does the same without sorting.
    struct Visit {
        std::size_t lo, hi;
        bool expanded;
    };
    std::vector<Visit> stack{{lo, hi, false}};
    while (!stack.empty()) {
        Visit v = stack.back();
        stack.pop_back();
        if (v.lo >= v.hi) continue;
        const std::size_t mid = Mid(v.lo, v.hi);
        if (!v.expanded) {
            stack.push_back({v.lo, v.hi, true});
            stack.push_back({v.lo, mid, false});
            stack.push_back({mid + 1, v.hi, false});
            continue;
        }
        const std::size_t item = order_[mid];
        Box box = boxes_[item];
        std::uint32_t count = active_[item];
        if (v.lo < mid) box.Include(nodeBox_[Mid(v.lo, mid)]), count += count_[Mid(v.lo, mid)];
        if (mid + 1 < v.hi)
            box.Include(nodeBox_[Mid(mid + 1, v.hi)]), count += count_[Mid(mid + 1, v.hi)];
        nodeBox_[mid] = box;
        count_[mid] = count;
    }
}

void BoxTree::SetActive(std::size_t item, bool active) {
    if ((active_[item] != 0) == active) return;
    active_[item] = active ? 1 : 0;
    const std::size_t at = where_[item];
    std::size_t lo = 0, hi = order_.size();
    while (lo < hi) {
        const std::size_t mid = Mid(lo, hi);
        count_[mid] = active ? count_[mid] + 1 : count_[mid] - 1;
        if (at == mid) break;
        if (at < mid)
            hi = mid;
        else
            lo = mid + 1;
    }
}

void BoxTree::KNearest(Point p, std::size_t k, std::size_t except,
                       std::vector<std::pair<double, std::size_t>>& out) const {
    out.clear();
    if (k == 0 || order_.empty()) return;
    std::priority_queue<std::pair<double, std::size_t>> found;  // the farthest on top
    auto bound = [&] {
        return found.size() < k ? std::numeric_limits<double>::infinity() : found.top().first;
    };
    struct Range {
        std::size_t lo, hi;
    };
    std::vector<Range> stack{{0, order_.size()}};
    while (!stack.empty()) {
        const auto [lo, hi] = stack.back();
        stack.pop_back();
        if (lo >= hi) continue;
        const std::size_t mid = Mid(lo, hi);
        if (count_[mid] == 0 || nodeBox_[mid].Distance(p) >= bound()) continue;
        const std::size_t item = order_[mid];
        if (active_[item] && item != except) {
            const double d = boxes_[item].Distance(p);
            if (d < bound() || (found.size() == k && d == bound() && item < found.top().second)) {
                found.emplace(d, item);
                if (found.size() > k) found.pop();
            }
        }
        const bool hasLeft = lo < mid, hasRight = mid + 1 < hi;
        const double left = hasLeft ? nodeBox_[Mid(lo, mid)].Distance(p) : 0;
        const double right = hasRight ? nodeBox_[Mid(mid + 1, hi)].Distance(p) : 0;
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
