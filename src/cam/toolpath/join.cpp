#include "cam/toolpath/join.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "cam/toolpath/containment.h"
#include "cam/toolpath/geometry.h"
#include "cam/toolpath/parallel.h"
#include "platform/failure.h"
#include "platform/heap_ahead.h"
#include "platform/ordered_work.h"

namespace orvalia::cam {
namespace {

// The smallest grid cell: with a zero tolerance only equal points meet, and a cell of any
// small size keeps them together.
constexpr double kSmallestCell = 1e-9;
// How many of the nodes the walk has passed are looked at for a closing choice: enough for
// any outline whose corners are all junctions of a few pieces, and a bound on the work.
constexpr std::size_t kClosingLookback = 32;

struct CellKey {
    std::int64_t x, y;
    std::uint32_t group;
};

struct CellHash {
    std::size_t operator()(const CellKey& k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9e3779b97f4a7c15ull;
        h ^= static_cast<std::uint64_t>(k.y) + 0x7f4a7c159e3779b9ull + (h << 6) + (h >> 2);
        h ^= k.group + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// The first node of each cell, by open addressing in one array of keys beside their nodes: a
// cell is looked up for every end, and a node-based map would allocate, and miss the cache,
// for each of them.
class CellTable {
  public:
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

    // Room for one cell more, made before a lookup that may add one, so that the slots the
    // lookup finds stay where they are.
    void Reserve() {
        // Kept at most half full, so that a probe ends soon.
        if (2 * (used_ + 1) > slots_.size()) Grow();
    }
    // Asks memory for the line of a cell's first slot, to be looked at a little later.
    void Prefetch(std::size_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
    }
    // The slot of the cell of that hash, or the free one where it would go; after Reserve.
    std::size_t Find(const CellKey& key, std::size_t hash) const {
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.head == kEmpty ||
                (slot.x == key.x && slot.y == key.y && slot.group == key.group))
                return at;
        }
    }
    // The first node of the cell in the slot `at`, or kEmpty.
    std::uint32_t Head(std::size_t at) const { return slots_[at].head; }
    // Makes `node` the first of the cell of slot `at` (as Find gave it, nothing added since);
    // gives the one it goes before, kEmpty in a fresh cell.
    std::uint32_t Push(std::size_t at, const CellKey& key, std::uint32_t node) {
        Slot& slot = slots_[at];
        if (slot.head == kEmpty) {
            ++used_;
            slot.x = key.x, slot.y = key.y, slot.group = key.group;
        }
        return std::exchange(slot.head, node);
    }

  private:
    struct Slot {
        std::int64_t x = 0, y = 0;
        std::uint32_t group = 0, head = kEmpty;
    };

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t size = std::max<std::size_t>(kFirstSize, 2 * old.size());
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        for (const Slot& slot : old) {
            if (slot.head == kEmpty) continue;
            const CellKey key{slot.x, slot.y, slot.group};
            slots_[Find(key, CellHash{}(key))] = slot;
        }
    }

    static constexpr std::size_t kFirstSize = 1024;  // a power of two
    std::vector<Slot> slots_;
    std::size_t mask_ = 0, used_ = 0;
};

std::int64_t CellOf(double v, double perCell) {
    // Beyond 2^62 cells the grid wraps into fewer, larger cells: still correct, as every
    // candidate is checked by distance.
    constexpr double kLimit = 4.6e18;
    const double c = std::clamp(v * perCell, -kLimit, kLimit);
    // Rounded down without std::floor, which is a call on a processor without SSE4.1.
    const auto cut = static_cast<std::int64_t>(c);  // towards zero
    return cut - (static_cast<double>(cut) > c);
}

// Points within the tolerance of an earlier node's point become that node. Nodes lie more
// than the tolerance apart, so a cell holds a handful of them however many ends coincide. The
// cells are a few tolerances wide, so that the square of a tolerance around most points lies in
// one cell: one lookup a point instead of nine. Each cell holds the first of its nodes, each
// node the next one of its cell: no list allocated per cell.
class NodeGrid {
  public:
    explicit NodeGrid(double tolerance)
        : tolerance_(tolerance),
          perCell_(1 / std::max(kCellTolerances * tolerance, kSmallestCell)) {
        // A tolerance near the largest number: one cell holds every node.
        if (!(perCell_ > 0)) perCell_ = 0, whole_ = true;
    }

    // A point's search prepared: the cells the square of the tolerance around it touches, at
    // most two a side as a cell is wider than the tolerance, and their slots asked of memory.
    // The ends of a drawing come in no order of place, so nearly every lookup misses the
    // caches: asked a few ends ahead, the lookups wait for memory side by side.
    struct Query {
        Point p;
        std::uint32_t group = 0;
        std::int64_t x0 = 0, y0 = 0;
        bool wide = false, high = false;  // a second cell to the right, above
        std::uint8_t own = 0;             // the cell of p itself, as 2 * (x - x0) + (y - y0)
        std::array<std::size_t, 4> hash{};
    };
    Query Prepare(Point p, std::uint32_t group) const {
        Query q;
        q.p = p;
        q.group = group;
        if (!whole_) {
            q.x0 = CellOf(p.x - tolerance_, perCell_);
            q.y0 = CellOf(p.y - tolerance_, perCell_);
            q.wide = CellOf(p.x + tolerance_, perCell_) > q.x0;
            q.high = CellOf(p.y + tolerance_, perCell_) > q.y0;
            q.own = static_cast<std::uint8_t>(2 * (q.wide && CellOf(p.x, perCell_) > q.x0) +
                                              (q.high && CellOf(p.y, perCell_) > q.y0));
        }
        for (std::uint8_t k = 0; k < 4; ++k) {
            if (!Has(q, k)) continue;
            q.hash[k] = CellHash{}(KeyOf(q, k));
            cells_.Prefetch(q.hash[k]);
        }
        return q;
    }

    // The nearest node within the tolerance of the query's point (of equally near ones the
    // first made), else a new node there.
    std::uint32_t NodeOf(const Query& q) {
        cells_.Reserve();
        std::uint32_t best = kNone;
        double bestDistance = std::numeric_limits<double>::infinity();
        std::size_t own = 0;
        for (std::uint8_t k = 0; k < 4; ++k) {
            if (!Has(q, k)) continue;
            const std::size_t at = cells_.Find(KeyOf(q, k), q.hash[k]);
            if (k == q.own) own = at;
            for (std::uint32_t node = cells_.Head(at); node != kNone; node = next_[node]) {
                const double d = Within(points_[node], q.p);
                if (d <= tolerance_ && (d < bestDistance || (d == bestDistance && node < best)))
                    best = node, bestDistance = d;
            }
        }
        if (best != kNone) return best;
        const auto node = static_cast<std::uint32_t>(points_.size());
        points_.push_back(q.p);
        next_.push_back(cells_.Push(own, KeyOf(q, q.own), node));
        return node;
    }
    std::size_t Count() const { return points_.size(); }
    void Reserve(std::size_t nodes) {
        points_.reserve(nodes);
        next_.reserve(nodes);
    }
    // Calls f on each of the arrays that grow with the nodes.
    template <class F>
    void EachArray(F&& f) const {
        f(points_);
        f(next_);
    }

    static constexpr std::uint32_t kNone = CellTable::kEmpty;

  private:
    // The distance of two points where it may be within the tolerance, else infinity, as
    // Distance has it without its cost where the answer is plain: the distance is never less
    // than either coordinate's difference, and where one difference is 0 it is the other's.
    // Every end is looked up as the drawing is read, and most meet their node exactly.
    double Within(Point a, Point b) const {
        const double dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
        if (dx > tolerance_ || dy > tolerance_) return std::numeric_limits<double>::infinity();
        if (dx == 0) return dy;
        if (dy == 0) return dx;
        return Distance(a, b);
    }
    static bool Has(const Query& q, std::uint8_t k) {
        return (k < 2 || q.wide) && (k % 2 == 0 || q.high);
    }
    static CellKey KeyOf(const Query& q, std::uint8_t k) {
        return {q.x0 + k / 2, q.y0 + k % 2, q.group};
    }

    // Cell width in tolerances: wide enough that few points need a second cell, narrow enough
    // that a cell holds few nodes (they lie a tolerance apart).
    static constexpr double kCellTolerances = 4;
    double tolerance_, perCell_;  // cells a millimetre
    bool whole_ = false;
    std::vector<Point> points_;
    std::vector<std::uint32_t> next_;
    CellTable cells_;
};

bool Finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

struct Step {
    std::uint32_t piece;
    bool forward;
};

// A run of pieces between two nodes where the choice is free (ends of other than two pieces).
struct Chain {
    std::vector<Step> steps;
    std::uint32_t from, to;
    double length = 0;
};

struct Contour {
    std::vector<Step> steps;  // none for a piece closed by itself: it is `first`, as it stands
    bool closed = false;
    std::uint32_t first = 0;  // the smallest piece index in it, for the output order
};

std::vector<Step> ReversedSteps(const std::vector<Step>& steps) {
    std::vector<Step> r(steps.rbegin(), steps.rend());
    for (Step& s : r) s.forward = !s.forward;
    return r;
}

constexpr std::uint32_t kNotOpen = NodeGrid::kNone;

// Items counted apart a run at a time, by the work split among threads that puts them in order.
constexpr std::size_t kRun = 1'024;

// Calls run(r, from, to) once for each run of `size` items of [0, n) (the last one shorter),
// on up to `threads` threads (ForBlocks's): each block of the split takes the runs that start in
// it, whole, so every run is done once whatever the blocks. Runs of another size where a caller
// counts fewer, larger ones.
template <class Run>
void ForRuns(std::size_t n, Run&& run, unsigned threads, std::size_t size = kRun) {
    ForBlocks(
        n,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t r = (begin + size - 1) / size; r * size < end; ++r)
                run(r, r * size, std::min(n, (r + 1) * size));
        },
        threads);
}

// SortedByKey for keys and indices of 32 bits (a Hilbert curve's of 16 a side), on up to
// `threads` threads: each key packed above its index into one word, the words put by the
// highest digit of their keys in one counting pass (runs of the keys counted apart, as below),
// and each digit's words then sorted as they are, which orders them by key and then by index.
// Three rounds of the threads instead of two a digit, and no key looked up by index.
std::unique_ptr<std::size_t[]> SortedByShortKey(std::span<const std::uint64_t> keys,
                                                std::uint64_t widest, unsigned threads) {
    constexpr int kTopBits = 11;
    constexpr std::size_t kSortRun = 8'192;  // keys counted apart: few runs, few counts
    const std::size_t n = keys.size(), runs = (n + kSortRun - 1) / kSortRun;
    const int width = std::bit_width(widest);
    const int shift = std::max(0, width - kTopBits);
    const std::size_t digits = std::size_t{1} << (width - shift);
    std::vector<std::uint32_t> at(runs * digits, 0);  // by run, by digit
    ForRuns(
        n,
        [&](std::size_t r, std::size_t from, std::size_t to) {
            std::uint32_t* count = &at[r * digits];
            for (std::size_t i = from; i < to; ++i) ++count[keys[i] >> shift];
        },
        threads, kSortRun);
    // Where each run's words of each digit go, and where each digit's words begin.
    std::vector<std::size_t> digitFirst(digits + 1);
    std::uint32_t sum = 0;
    for (std::size_t d = 0; d < digits; ++d) {
        digitFirst[d] = sum;
        for (std::size_t r = 0; r < runs; ++r) sum += std::exchange(at[r * digits + d], sum);
    }
    digitFirst[digits] = sum;
    const auto words = std::make_unique_for_overwrite<std::uint64_t[]>(n);
    ForRuns(
        n,
        [&](std::size_t r, std::size_t from, std::size_t to) {
            std::uint32_t* place = &at[r * digits];
            for (std::size_t i = from; i < to; ++i)
                words[place[keys[i] >> shift]++] = keys[i] << 32 | i;
        },
        threads, kSortRun);
    // Each digit's words sorted by the block its first word lies in.
    auto order = std::make_unique_for_overwrite<std::size_t[]>(n);
    ForBlocks(
        n,
        [&](std::size_t begin, std::size_t end) {
            const auto first = std::lower_bound(digitFirst.begin(), digitFirst.end() - 1, begin);
            for (auto d = first; d != digitFirst.end() - 1 && *d < end; ++d) {
                std::sort(&words[d[0]], &words[0] + d[1]);
                for (std::size_t i = d[0]; i < d[1]; ++i) order[i] = words[i] & 0xffff'ffffu;
            }
        },
        threads);
    return order;
}

// The indices of the keys in the order of their keys, of equal keys by index (the order a sort
// of (key, index) pairs gives), by a radix sort of the keys' digits from the lowest up: a few
// passes over the keys instead of a comparison sort. Each pass counts the digits of runs of
// the order apart, and then puts each run's items where its counts say, on up to `threads`
// threads: of equal digits the earlier run's go first, so the order is the same on any number.
std::unique_ptr<std::size_t[]> SortedByKey(std::span<const std::uint64_t> keys, unsigned threads) {
    constexpr int kDigitBits = 8;
    constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
    const std::size_t n = keys.size(), runs = (n + kRun - 1) / kRun;
    std::uint64_t widest = 0;
    for (std::uint64_t k : keys) widest |= k;
    auto order = std::make_unique_for_overwrite<std::size_t[]>(n);
    auto next = std::make_unique_for_overwrite<std::size_t[]>(n);
    if (widest == 0) {
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        return order;
    }
    if (widest >> 32 == 0 && n >> 32 == 0) return SortedByShortKey(keys, widest, threads);
    std::vector<std::size_t> at(runs * kDigits);  // by run, by digit
    for (int shift = 0; shift < 64 && (widest >> shift) != 0; shift += kDigitBits) {
        auto digit = [&](std::size_t i) { return (keys[i] >> shift) & (kDigits - 1); };
        ForRuns(
            n,
            [&](std::size_t r, std::size_t from, std::size_t to) {
                std::size_t* count = &at[r * kDigits];
                std::fill(count, count + kDigits, 0);
                for (std::size_t i = from; i < to; ++i) {
                    if (shift == 0) order[i] = i;
                    ++count[digit(order[i])];
                }
            },
            threads);
        // Where each run's items of each digit begin: the digits in order, and of one digit
        // the runs in order.
        std::size_t sum = 0;
        for (std::size_t d = 0; d < kDigits; ++d)
            for (std::size_t r = 0; r < runs; ++r) sum += std::exchange(at[r * kDigits + d], sum);
        ForRuns(
            n,
            [&](std::size_t r, std::size_t from, std::size_t to) {
                std::size_t* place = &at[r * kDigits];
                for (std::size_t i = from; i < to; ++i) next[place[digit(order[i])]++] = order[i];
            },
            threads);
        order.swap(next);
    }
    return order;
}

// Room made in the heap of the calling thread for the many small blocks it takes next. A
// thread's heap beside the main one grows by as little as each block needs, a page at a time,
// and every growth changes the process's mappings under a lock that also holds up the page
// faults of the other threads: asked in larger steps and freed again, the room is there when
// the blocks are taken, for a sixteenth of the growths. The steps stay below the size a heap
// maps on its own, and the highest of them (the fence) is kept while the room is used, so that
// the freed ones are not handed back to the system first.
class HeapRoom {
  public:
    // At least `bytes` on this thread's heap, or what memory there is.
    explicit HeapRoom(std::size_t bytes) {
        std::vector<char*> steps;
        steps.reserve(bytes / kStep + 2);
        for (std::size_t got = 0; got < bytes + kStep; got += kStep) {
            auto* step = static_cast<char*>(std::malloc(kStep));
            if (!step) break;
            steps.push_back(step);
        }
        if (steps.empty()) return;
        const auto top = std::max_element(steps.begin(), steps.end());
        fence_ = *top;
        steps.erase(top);
        for (char* step : steps) std::free(step);
    }
    HeapRoom(const HeapRoom&) = delete;
    HeapRoom& operator=(const HeapRoom&) = delete;
    ~HeapRoom() { std::free(fence_); }

  private:
    static constexpr std::size_t kStep = std::size_t{64} << 10;  // below the heap's mapping size
    char* fence_ = nullptr;
};

// Asks memory for the line at p, to be read a little later. An asm statement: a loop of
// __builtin_prefetch and nothing else is a loop without effects, which the compiler may drop.
inline void AskLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#elif defined(__aarch64__)
    asm volatile("prfm pldl1keep, %0" : : "Q"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// The most bytes a heap takes for a buffer of that many segments: the buffer rounded up to 16
// bytes, and a word of bookkeeping.
constexpr std::size_t HeapBytes(std::size_t segments) {
    return segments * sizeof(Segment) + 24;
}

}  // namespace

// What the pieces' arrival leaves for the rest of the join: the pieces, each open piece's
// nodes and length, and the pieces closed by themselves.
struct Joiner::State {
    // Room for the pieces of a large drawing, taken at once: only the pages written are given
    // memory, and the arrays are not copied as they grow (with every page of the copy new, a
    // large drawing's arrival took a quarter longer).
    static constexpr std::size_t kRoom = std::size_t{1} << 18;

    explicit State(const JoinOptions& o)
        : options(o),
          toleranceOk(o.tolerance >= 0 && std::isfinite(o.tolerance)),
          grid(toleranceOk ? o.tolerance : 0) {
        pieces.reserve(kRoom);
        nodeA.reserve(kRoom);
        nodeB.reserve(kRoom);
        contours.reserve(kRoom);
        if (o.byPlace) {
            firstPoint.reserve(kRoom), lastPoint.reserve(kRoom);
            made.reserve(kRoom), boxes.reserve(kRoom), areas.reserve(kRoom);
        }
        grid.Reserve(kRoom);
        edges.reserve(kRoom), ends.reserve(kRoom);
        length.reserve(kRoom), rapids.reserve(kRoom);
        first.reserve(kRoom), incident.reserve(2 * kRoom);
    }

    // The pages of the arrays' room are faulted in beside, a stretch ahead of those being
    // written: the pieces come on the thread that sets the reading's pace. An array near the
    // end of its room is asked no more, and what was asked is in before it may move (it grows
    // by at most two items a piece: the nodes).
    static constexpr std::size_t kFaultStretch = 4'096;
    void FaultAheadOfAll() {
        std::vector<FaultAhead::Range> ranges;
        // An array of `size` items that grows by at most `perPiece` a piece.
        auto aheadOf = [&](const auto& array, std::size_t size, std::size_t perPiece) {
            using Item = typename std::decay_t<decltype(array)>::value_type;
            if (array.capacity() == 0) return;  // not kept
            const std::size_t stretch = perPiece * kFaultStretch;
            if (size + 4 * stretch > array.capacity()) {
                faults.Wait();
                return;
            }
            ranges.push_back({array.data() + size + stretch, stretch * sizeof(Item)});
        };
        auto ahead = [&](const auto& array) { aheadOf(array, array.size(), 1); };
        ahead(pieces), ahead(nodeA), ahead(nodeB), ahead(contours);
        ahead(firstPoint), ahead(lastPoint);
        grid.EachArray(ahead);
        ahead(edges), ahead(ends);
        aheadOf(length, pieces.size(), 1), aheadOf(rapids, pieces.size(), 1);
        // The incidence, made at the end: as far as the nodes and edges so far.
        aheadOf(first, grid.Count(), 2);
        aheadOf(incident, 2 * edges.size(), 2);
        // The arrays the contours are made into, filled at the end only: faulted in as far as
        // there are contours for a sheet of parts, one a closed piece and one every two open
        // ones (where there are more, the rest is faulted in as it is written).
        const std::size_t expected = contours.size() + (pieces.size() - contours.size()) / 2;
        auto until = [&](const auto& array) {
            using Item = typename std::decay_t<decltype(array)>::value_type;
            const std::size_t to = std::min(expected, array.capacity());
            if (to > madeFaulted)
                ranges.push_back({array.data() + madeFaulted, (to - madeFaulted) * sizeof(Item)});
        };
        until(made), until(boxes), until(areas);
        madeFaulted = std::max(madeFaulted, std::min(expected, made.capacity()));
        faults.Ahead(std::move(ranges));
    }

    JoinOptions options;
    bool toleranceOk;
    bool finite = true;
    NodeGrid grid;
    std::unordered_map<std::string, std::uint32_t> groups;  // by layer, when joined per layer
    std::vector<Path> pieces;
    std::vector<std::uint32_t> nodeA, nodeB;
    // The open pieces between two different nodes, and those whose ends meet, as their nodes
    // are settled, and the ends of the first at each node: the incidence's counts.
    std::vector<std::uint32_t> edges, loops, ends;
    // The incidence (made at the end): each node's edges from incident[first[n]] on.
    std::vector<std::size_t> first;
    std::vector<std::uint32_t> incident;
    std::vector<double> length, rapids;  // by piece, measured at the end
    std::vector<Contour> contours;
    // Laid out by place: each piece's first and last point, so that the contours' starts are
    // found without a visit to every piece's segments.
    std::vector<Point> firstPoint, lastPoint;
    // Laid out by place: the room of the contours and of their extents, taken at once and
    // faulted in beside as the pieces arrive, up to madeFaulted items: made at the end, on
    // pages of their own, they were a wait of a few milliseconds.
    std::vector<Path> made;
    std::vector<Box> boxes;
    std::vector<double> areas;
    std::size_t madeFaulted = 0;
    FaultAhead faults;  // last of the arrays: it ends before them

    // Open pieces whose ends wait for their nodes, oldest first: an end is looked up a few
    // pieces after its cells were asked of memory. The lookups keep the order of the pieces,
    // and so do the nodes they make.
    struct Waiting {
        std::uint32_t piece;
        NodeGrid::Query a, b;
    };
    static constexpr std::size_t kAhead = 8;
    std::array<Waiting, kAhead> waiting;
    std::size_t waitingFirst = 0, waitingCount = 0;

    void Wait(const Waiting& w) {
        if (waitingCount == kAhead) Settle();
        waiting[(waitingFirst + waitingCount++) % kAhead] = w;
    }
    void Settle() {
        const Waiting& w = waiting[waitingFirst];
        const std::uint32_t a = nodeA[w.piece] = grid.NodeOf(w.a);
        const std::uint32_t b = nodeB[w.piece] = grid.NodeOf(w.b);
        if (a == b) {
            loops.push_back(w.piece);
        } else {
            edges.push_back(w.piece);
            if (ends.size() < grid.Count()) ends.resize(grid.Count(), 0);
            ++ends[a], ++ends[b];
        }
        waitingFirst = (waitingFirst + 1) % kAhead, --waitingCount;
    }

    // Checks every coordinate of the pieces and measures the open ones, on a few threads:
    // neither depends on the order of the pieces, and their arrival has enough to do. With
    // `travel`, each rapid move is measured there too, and they are added up in their order.
    void Measure(Joiner::Travel* travel, unsigned threads) {
        length.assign(pieces.size(), 0);
        rapids.assign(travel ? pieces.size() : 0, 0.0);
        std::atomic<bool> ok{true};
        ForBlocks(
            pieces.size(),
            [&](std::size_t begin, std::size_t end) {
                bool blockOk = true;
                for (std::size_t k = begin; k < end && blockOk; ++k) {
                    const Path& p = pieces[k];
                    for (const Segment& g : p.segments)
                        blockOk = blockOk && Finite(g.start) && Finite(g.end) &&
                                  (g.kind != Segment::Kind::Arc || Finite(g.centre));
                    if (blockOk && nodeA[k] != kNotOpen) length[k] = Length(p);
                }
                if (!blockOk) ok.store(false, std::memory_order_relaxed);
                if (travel) Rapids(begin, end, travel->from, rapids);
            },
            threads);
        finite = ok.load();
        // An empty piece's 0 leaves the sum as it was.
        if (travel)
            for (const double r : rapids) travel->length += r;
    }

    // The rapid move to each non-empty piece of [begin, end), from the end of the one before
    // (the block's first from the last non-empty piece before the block, else from `from`).
    void Rapids(std::size_t begin, std::size_t end, Point from, std::vector<double>& rapid) const {
        Point at = from;
        for (std::size_t k = begin; k-- > 0;) {
            if (pieces[k].segments.empty()) continue;
            at = pieces[k].segments.back().end;
            break;
        }
        for (std::size_t k = begin; k < end; ++k) {
            const std::vector<Segment>& segments = pieces[k].segments;
            if (segments.empty()) continue;
            rapid[k] = Distance(at, segments.front().start);
            at = segments.back().end;
        }
    }
};

Joiner::Joiner(const JoinOptions& options) : state_(std::make_unique<State>(options)) {}
Joiner::~Joiner() = default;

void Joiner::Release() {
    spent_.reset();
}

void Joiner::Add(Path&& piece) {
    State& s = *state_;
    const auto index = static_cast<std::uint32_t>(s.pieces.size());
    if (index % State::kFaultStretch == 0 && index != 0) s.FaultAheadOfAll();
    // Groups of pieces that may join: all of them, or one group per layer.
    std::uint32_t group = 0;
    if (s.options.perLayer)
        group = s.groups.try_emplace(piece.layer, s.groups.size()).first->second;
    const bool none = piece.segments.empty();
    const Point a = none ? Point{} : piece.segments.front().start;
    const Point b = none ? Point{} : piece.segments.back().end;
    if (s.options.byPlace) {
        s.firstPoint.push_back(a);
        s.lastPoint.push_back(b);
    }
    const bool closed = piece.closed;
    s.pieces.push_back(std::move(piece));
    s.nodeA.push_back(kNotOpen);
    s.nodeB.push_back(kNotOpen);
    // After a bad number nothing is joined: Finish fails.
    if (!s.toleranceOk || !s.finite || none) return;
    if (closed) {
        s.contours.push_back({{}, true, index});
        return;
    }
    // Only the ends are checked here, as they are looked up; the other numbers, and the
    // pieces' lengths, wait for Finish, where they are worked out on several threads.
    if (!Finite(a) || !Finite(b)) {
        s.finite = false;
        return;
    }
    // --- Nodes: the points where ends meet ------------------------------------------------
    s.Wait({index, s.grid.Prepare(a, group), s.grid.Prepare(b, group)});
}

std::vector<Path> JoinPaths(std::vector<Path> pieces, const JoinOptions& options) {
    Joiner joiner(options);
    for (Path& p : pieces) joiner.Add(std::move(p));
    return joiner.Finish();
}

std::vector<Path> Joiner::Finish(Extents* extents, Travel* travel) {
    // Everything but the contours is kept until Release, as the pieces are spent.
    spent_ = std::move(state_);
    State& s = *spent_;
    s.faults.Wait();
    if (!s.toleranceOk)
        throw Failure("join tolerance must be a finite number of millimetres, 0 or more");
    while (s.waitingCount > 0) s.Settle();
    // A large drawing laid out by place: the work from the reading's end on is for every core
    // the job has, as the stages after the join wait for it.
    const unsigned wide = s.options.threads > 0 || !s.options.byPlace
                              ? s.options.threads
                              : static_cast<unsigned>(OrderedWork<int>::ThreadsBeside(1, 64));
    // The pieces are checked and measured beside the search for the edges and their
    // incidence, which ask neither (the lengths of the pieces that close by themselves are
    // looked at once they are there); a large drawing's on a thread of their own.
    OrderedWork<int> measuring(s.pieces.size() >= kParallelItems ? 1 : 0, 1);
    if (s.finite) {
        measuring.Submit([&s, travel, wide] {
            s.Measure(travel, wide);
            return 0;
        });
    }
    measuring.Close();
    const JoinOptions& options = s.options;
    std::vector<Path>& pieces = s.pieces;
    const std::vector<std::uint32_t>& nodeA = s.nodeA;
    const std::vector<std::uint32_t>& nodeB = s.nodeB;
    const std::vector<double>& length = s.length;
    std::vector<Contour>& contours = s.contours;
    NodeGrid& grid = s.grid;
    const std::size_t nodes = grid.Count();

    std::vector<std::uint32_t>& edges = s.edges;  // in the pieces' order, as settled
    std::vector<std::uint32_t>& loops = s.loops;

    // Incidence of the edges on their nodes, compressed, each node's in the edges' order: the
    // ends of the nodes' runs counted up, then the edges put from the last down, which leaves
    // `first` at each run's beginning (no arrays of cursors beside it).
    s.ends.resize(nodes, 0);
    std::vector<std::size_t>& first = s.first;
    first.resize(nodes + 1);
    {
        std::size_t sum = 0;
        for (std::size_t n = 0; n < nodes; ++n) first[n] = sum += s.ends[n];
        first[nodes] = sum;
    }
    std::vector<std::uint32_t>().swap(s.ends);
    std::vector<std::uint32_t>& incident = s.incident;
    incident.resize(first[nodes]);
    for (auto e = edges.rbegin(); e != edges.rend(); ++e)
        incident[--first[nodeA[*e]]] = *e, incident[--first[nodeB[*e]]] = *e;
    auto degree = [&](std::uint32_t n) { return first[n + 1] - first[n]; };
    auto other = [&](std::uint32_t piece, std::uint32_t node) {
        return nodeA[piece] == node ? nodeB[piece] : nodeA[piece];
    };

    measuring.Take();
    if (!s.finite) throw Failure("a path has a coordinate that is not a finite number");
    // Pieces whose ends meet: a real loop is a contour of its own; one no longer than the
    // tolerance cuts (next to) nothing and rides along with whatever passes its node.
    std::vector<std::vector<std::uint32_t>> tiny;  // by node, created on demand
    std::vector<std::uint32_t> tinyAt;             // by node, made with the first tiny piece
    for (const std::uint32_t piece : loops) {
        if (length[piece] > options.tolerance) {
            contours.push_back({{{piece, true}}, true, piece});
            continue;
        }
        if (tinyAt.empty()) tinyAt.assign(nodes, kNotOpen);
        if (tinyAt[nodeA[piece]] == kNotOpen) {
            tinyAt[nodeA[piece]] = static_cast<std::uint32_t>(tiny.size());
            tiny.emplace_back();
        }
        tiny[tinyAt[nodeA[piece]]].push_back(piece);
    }

    // --- Chains through the nodes where exactly two ends meet -----------------------------
    std::vector<std::uint8_t> used(pieces.size(), 0);
    std::vector<Chain> chains;
    auto walkFrom = [&](std::uint32_t start, std::uint32_t edge) {
        Chain chain;
        chain.from = start;
        std::uint32_t at = start;
        for (;;) {
            used[edge] = 1;
            chain.steps.push_back({edge, nodeA[edge] == at});
            chain.length += length[edge];
            at = other(edge, at);
            if (degree(at) != 2 || at == start) break;
            const std::uint32_t a = incident[first[at]], b = incident[first[at] + 1];
            const std::uint32_t next = used[a] ? b : a;
            if (used[next]) break;
            edge = next;
        }
        chain.to = at;
        return chain;
    };
    for (std::uint32_t n = 0; n < nodes; ++n) {
        if (degree(n) == 2) continue;
        for (std::size_t k = first[n]; k < first[n + 1]; ++k)
            if (!used[incident[k]]) chains.push_back(walkFrom(n, incident[k]));
    }
    // What is left lies on rings of two-end nodes only: closed contours, each walked from its
    // smallest piece along that piece, which is what a walk from every piece not yet used, in
    // the pieces' order, would give. A walk that meets a smaller piece is given up, so that
    // the rings can be looked for on several threads, a block of pieces each, and put in the
    // blocks' order.
    auto ringFrom = [&](std::uint32_t e, std::vector<Step>& steps) {
        const std::uint32_t start = nodeA[e];
        std::uint32_t at = start;
        for (std::uint32_t edge = e;;) {
            steps.push_back({edge, nodeA[edge] == at});
            at = other(edge, at);
            if (at == start) return true;
            const std::uint32_t a = incident[first[at]], b = incident[first[at] + 1];
            edge = a == edge ? b : a;
            if (edge < e) return false;
        }
    };
    std::vector<std::pair<std::size_t, std::vector<Contour>>> ringBlocks;
    std::mutex ringMutex;
    ForBlocks(
        edges.size(),
        [&](std::size_t begin, std::size_t end) {
            std::vector<Contour> rings;
            std::vector<Step> steps;
            for (std::size_t i = begin; i < end; ++i) {
                if (used[edges[i]]) continue;
                steps.clear();
                if (ringFrom(edges[i], steps)) rings.push_back({steps, true, 0});
            }
            std::lock_guard lock(ringMutex);
            ringBlocks.emplace_back(begin, std::move(rings));
        },
        wide);
    std::sort(ringBlocks.begin(), ringBlocks.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    {
        std::size_t rings = 0;
        for (const auto& block : ringBlocks) rings += block.second.size();
        contours.reserve(contours.size() + rings + chains.size());
        for (auto& block : ringBlocks)
            for (Contour& c : block.second) contours.push_back(std::move(c));
    }

    // The edges, their incidence and the pieces' lengths are spent. Those kept by the state,
    // each a mapping of its own, go with it (Release): given back here, each would be a wait
    // for the system while the work goes on.
    std::vector<std::uint8_t>().swap(used);

    // --- The walk over the junctions -------------------------------------------------------
    // Chains that return to their junction are closed contours; the others are joined by a
    // walk that takes, at each junction, a chain back to a node already on the walk (closing a
    // contour, the longest such first), else the longest chain.
    std::vector<std::uint32_t> open;  // chain indices between two junctions
    for (std::uint32_t c = 0; c < chains.size(); ++c) {
        if (chains[c].from == chains[c].to) {
            contours.push_back({std::move(chains[c].steps), true, 0});
        } else {
            open.push_back(c);
        }
    }
    // The nodes the walk looks at: none when no chain runs between two junctions (a sheet of
    // parts whose outlines close by themselves), and then no array by node is made for it.
    const std::size_t junctionNodes = open.empty() ? 0 : nodes;
    auto byLength = [&](std::uint32_t a, std::uint32_t b) {
        return chains[a].length > chains[b].length ||
               (chains[a].length == chains[b].length && a < b);
    };
    std::vector<std::uint32_t> chainDegree(junctionNodes + 1, 0);
    for (std::uint32_t c : open) ++chainDegree[chains[c].from], ++chainDegree[chains[c].to];
    std::vector<std::size_t> chainFirst(junctionNodes + 1, 0);
    for (std::size_t n = 0; n < junctionNodes; ++n)
        chainFirst[n + 1] = chainFirst[n] + chainDegree[n];
    std::vector<std::uint32_t> chainAt(chainFirst[junctionNodes]);
    {
        std::vector<std::size_t> fill(chainFirst.begin(), chainFirst.end() - 1);
        for (std::uint32_t c : open)
            chainAt[fill[chains[c].from]++] = c, chainAt[fill[chains[c].to]++] = c;
    }
    for (std::size_t n = 0; n < junctionNodes; ++n)
        std::sort(chainAt.begin() + chainFirst[n], chainAt.begin() + chainFirst[n + 1], byLength);
    std::vector<std::size_t> cursor(chainFirst.begin(), chainFirst.end() - 1);
    // Chains between the same two junctions, longest first, for the closing choice.
    auto pairKey = [](std::uint32_t a, std::uint32_t b) {
        if (a > b) std::swap(a, b);
        return (static_cast<std::uint64_t>(a) << 32) | b;
    };
    struct Parallel {
        std::vector<std::uint32_t> chains;
        std::size_t cursor = 0;
    };
    std::unordered_map<std::uint64_t, Parallel> parallel;
    for (std::uint32_t c : open)
        parallel[pairKey(chains[c].from, chains[c].to)].chains.push_back(c);
    for (auto& [key, list] : parallel) std::sort(list.chains.begin(), list.chains.end(), byLength);

    std::vector<std::uint8_t> chainUsed(chains.size(), 0);
    auto longestAt = [&](std::uint32_t n) -> std::int64_t {
        while (cursor[n] < chainFirst[n + 1] && chainUsed[chainAt[cursor[n]]]) ++cursor[n];
        return cursor[n] < chainFirst[n + 1] ? static_cast<std::int64_t>(chainAt[cursor[n]]) : -1;
    };
    auto between = [&](std::uint32_t a, std::uint32_t b) -> std::int64_t {
        const auto it = parallel.find(pairKey(a, b));
        if (it == parallel.end()) return -1;
        Parallel& list = it->second;
        while (list.cursor < list.chains.size() && chainUsed[list.chains[list.cursor]])
            ++list.cursor;
        return list.cursor < list.chains.size()
                   ? static_cast<std::int64_t>(list.chains[list.cursor])
                   : -1;
    };
    auto oriented = [&](std::uint32_t c, std::uint32_t from) {
        return chains[c].from == from ? chains[c].steps : ReversedSteps(chains[c].steps);
    };

    std::vector<std::int64_t> onWalk(junctionNodes, -1);
    std::vector<std::uint32_t> walkNodes;
    std::vector<std::vector<Step>> walkChains;
    auto walk = [&](std::uint32_t start) {
        while (longestAt(start) >= 0) {
            walkNodes.assign(1, start);
            walkChains.clear();
            onWalk[start] = 0;
            std::uint32_t at = start;
            for (;;) {
                std::int64_t chosen = -1;
                const std::size_t top = walkNodes.size() - 1;
                if (top > 0) chosen = between(at, walkNodes[0]);
                for (std::size_t k = top > kClosingLookback ? top - kClosingLookback : 1;
                     chosen < 0 && k < top; ++k)
                    chosen = between(at, walkNodes[k]);
                if (chosen < 0) chosen = longestAt(at);
                if (chosen < 0) break;
                const auto c = static_cast<std::uint32_t>(chosen);
                chainUsed[c] = 1;
                const std::uint32_t next = chains[c].from == at ? chains[c].to : chains[c].from;
                walkChains.push_back(oriented(c, at));
                if (onWalk[next] >= 0) {
                    // Closed: the walk from `next` round to it again is a contour.
                    const auto k = static_cast<std::size_t>(onWalk[next]);
                    Contour ring;
                    ring.closed = true;
                    for (std::size_t i = k; i < walkChains.size(); ++i)
                        ring.steps.insert(ring.steps.end(), walkChains[i].begin(),
                                          walkChains[i].end());
                    contours.push_back(std::move(ring));
                    for (std::size_t i = k + 1; i < walkNodes.size(); ++i)
                        onWalk[walkNodes[i]] = -1;
                    walkNodes.resize(k + 1);
                    walkChains.resize(k);
                } else {
                    onWalk[next] = static_cast<std::int64_t>(walkNodes.size());
                    walkNodes.push_back(next);
                }
                at = next;
            }
            for (std::uint32_t n : walkNodes) onWalk[n] = -1;
            if (!walkChains.empty()) {
                Contour run;
                for (auto& steps : walkChains)
                    run.steps.insert(run.steps.end(), steps.begin(), steps.end());
                contours.push_back(std::move(run));
            }
        }
    };
    // Runs start where an odd number of chains meet, as an open run must end at such a node.
    for (std::uint32_t n = 0; n < junctionNodes; ++n)
        if (chainDegree[n] % 2 == 1) walk(n);
    for (std::uint32_t n = 0; n < junctionNodes; ++n) walk(n);

    // --- The paths -------------------------------------------------------------------------
    // A large drawing laid out by place: the fresh memory of its contours and their extents is
    // made ready on a thread beside while the order is worked out, as soon as their count is
    // known (now, when no tiny piece waits for a contour): its first touch costs about as much
    // as that work.
    OrderedWork<std::vector<Path>> ready(
        options.byPlace && pieces.size() >= kSpatialContours ? 1 : 0, 1);
    auto makeReady = [&ready, &s, extents](std::size_t count) {
        ready.Submit([count, &s, extents] {
            if (extents) {
                extents->boxes = std::move(s.boxes), extents->areas = std::move(s.areas);
                extents->boxes.resize(count), extents->areas.resize(count);
            }
            std::vector<Path> out = std::move(s.made);
            out.resize(count);
            return out;
        });
    };
    const bool readyEarly = options.byPlace && tiny.empty() && contours.size() >= kSpatialContours;
    if (readyEarly) makeReady(contours.size());
    // The contours by their first piece, then one open contour a node for the tiny pieces that
    // nothing passed. Ordered by number: moving the contours themselves would move their steps.
    // A piece is the first of at most one contour, so each contour is put at its first piece
    // and read off in the pieces' order: no comparisons. On a few threads for a large drawing:
    // the puts land on pieces of their own, and the reading counts the contours of each run of
    // pieces first, which tells each run where its contours go.
    std::vector<std::uint32_t> byFirst(contours.size());
    {
        constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
        const std::size_t n = pieces.size(), runs = (n + kRun - 1) / kRun;
        const auto at = std::make_unique_for_overwrite<std::uint32_t[]>(n);
        ForBlocks(
            n, [&](std::size_t begin, std::size_t end) { std::fill(&at[begin], &at[end], kNone); },
            wide);
        ForBlocks(
            contours.size(),
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k) {
                    Contour& c = contours[k];
                    if (!c.steps.empty()) {
                        c.first = std::numeric_limits<std::uint32_t>::max();
                        for (const Step& step : c.steps) c.first = std::min(c.first, step.piece);
                    }
                    at[c.first] = static_cast<std::uint32_t>(k);
                }
            },
            wide);
        std::vector<std::size_t> runFirst(runs + 1, 0);
        ForRuns(
            n,
            [&](std::size_t r, std::size_t from, std::size_t to) {
                runFirst[r + 1] = static_cast<std::size_t>(
                    std::count_if(&at[from], &at[to], [](std::uint32_t c) { return c != kNone; }));
            },
            wide);
        for (std::size_t r = 0; r < runs; ++r) runFirst[r + 1] += runFirst[r];
        ForRuns(
            n,
            [&](std::size_t r, std::size_t from, std::size_t to) {
                std::size_t put = runFirst[r];
                for (std::size_t i = from; i < to; ++i)
                    if (at[i] != kNone) byFirst[put++] = at[i];
            },
            wide);
    }
    // The tiny pieces go with the contour of the first piece that passes their node: each
    // contour's share noted in the contours' order, as (where among its steps, which tiny).
    struct Tiny {
        std::uint32_t at;  // 0: before the first step, k: after step k - 1
        std::uint32_t group;
    };
    std::vector<Tiny> tinies;
    std::vector<std::size_t> tinyFirst;  // by output contour: where its share begins
    tinyFirst.reserve(byFirst.size() + tiny.size() + 1);
    std::vector<std::uint8_t> tinyDone(tiny.size(), 0);
    auto claim = [&](std::uint32_t node, std::uint32_t at) {
        if (node == kNotOpen || tinyAt[node] == kNotOpen || tinyDone[tinyAt[node]]) return;
        tinyDone[tinyAt[node]] = 1;
        tinies.push_back({at, tinyAt[node]});
    };
    if (!tiny.empty()) {
        for (std::uint32_t k : byFirst) {
            tinyFirst.push_back(tinies.size());
            const std::vector<Step>& steps = contours[k].steps;
            for (std::uint32_t i = 0; i < steps.size(); ++i) {
                const Step& s = steps[i];
                if (i == 0) claim(s.forward ? nodeA[s.piece] : nodeB[s.piece], 0);
                claim(s.forward ? nodeB[s.piece] : nodeA[s.piece], i + 1);
            }
        }
    }
    // The pieces' nodes are spent too.
    std::vector<std::uint32_t>().swap(s.nodeA);
    std::vector<std::uint32_t>().swap(s.nodeB);
    std::vector<std::uint32_t> leftover;  // tiny groups that are contours of their own
    for (std::uint32_t t = 0; t < tiny.size(); ++t)
        if (!tinyDone[t]) leftover.push_back(t);
    const std::size_t count = byFirst.size() + leftover.size();
    if (!tiny.empty()) tinyFirst.resize(count + 1, tinies.size());

    auto append = [&](Path& path, std::uint32_t piece, bool forward) {
        Path& p = pieces[piece];
        if (!forward) Reverse(p);
        for (Segment& s : p.segments) {
            if (!path.segments.empty()) s.start = path.segments.back().end;
            path.segments.push_back(s);
        }
        p.segments.clear();
    };
    auto appendTiny = [&](Path& path, std::uint32_t group) {
        for (std::uint32_t piece : tiny[group]) append(path, piece, true);
    };
    // Output contour k, made of its pieces into `path`. A piece closed by itself is its own
    // contour as it stands, chained as the others: moved, or copied where the contours are laid
    // out anew, into a buffer with room for kSpare segments more (`room`): the tour splits the
    // segment where it enters a closed contour, and would otherwise make a new buffer for it on
    // the tour's thread. The pieces' buffers go with the rest of the join's state, on one
    // thread: freed on the threads that make the contours, they would wait for each other.
    constexpr std::size_t kSpare = 1;
    auto room = [&](std::size_t k) -> std::size_t {
        if (k >= byFirst.size()) return 0;
        const Contour& c = contours[byFirst[k]];
        if (c.steps.empty()) return pieces[c.first].segments.size() + kSpare;
        std::size_t segments = kSpare;
        for (const Step& step : c.steps) segments += pieces[step.piece].segments.size();
        return segments;
    };
    auto make = [&](std::size_t k, bool copy, Path& path) {
        if (k >= byFirst.size()) {
            const std::vector<std::uint32_t>& group = tiny[leftover[k - byFirst.size()]];
            path.layer = pieces[group.front()].layer;
            appendTiny(path, leftover[k - byFirst.size()]);
            return;
        }
        const Contour& c = contours[byFirst[k]];
        if (c.steps.empty()) {
            // Its ends made to meet exactly in the copy, where there is one: the piece itself
            // is only read then.
            Path& piece = pieces[c.first];
            if (copy) {
                path.segments.assign(piece.segments.begin(), piece.segments.end());
                path.layer = std::move(piece.layer);
            } else {
                path = std::move(piece);
            }
            for (std::size_t s = 1; s < path.segments.size(); ++s)
                path.segments[s].start = path.segments[s - 1].end;
            path.closed = true;
            path.segments.back().end = path.segments.front().start;
            return;
        }
        path.layer = pieces[c.first].layer;
        path.closed = c.closed;
        const std::size_t shareEnd = tiny.empty() ? 0 : tinyFirst[k + 1];
        std::size_t share = tiny.empty() ? 0 : tinyFirst[k];
        auto tinyAtStep = [&](std::uint32_t at) {
            if (share < shareEnd && tinies[share].at == at) appendTiny(path, tinies[share++].group);
        };
        for (std::uint32_t i = 0; i < c.steps.size(); ++i) {
            if (i == 0) tinyAtStep(0);
            append(path, c.steps[i].piece, c.steps[i].forward);
            tinyAtStep(i + 1);
        }
        if (path.closed && path.segments.size() > 0)
            path.segments.back().end = path.segments.front().start;
    };

    if (!options.byPlace || count < kSpatialContours) {
        std::vector<Path> out(count);
        for (std::size_t k = 0; k < count; ++k) make(k, false, out[k]);
        return out;
    }
    // A large drawing's contours laid out along a Hilbert curve through their starts, each made
    // into a buffer taken where it comes in the new order, so that neighbours in the plane are
    // neighbours in memory: the stages after the join look contours up by place.
    const unsigned making = wide;
    if (!readyEarly) makeReady(count);
    // Each contour's start and room, in the old order (about the order of the pieces).
    std::vector<Point> starts(count);
    // Not cleared first: each item is written once, on the thread of its block, which gives its
    // page memory there rather than on this thread before.
    const auto rooms = std::make_unique_for_overwrite<std::size_t[]>(count);
    const std::vector<Point>& firstPoint = s.firstPoint;
    const std::vector<Point>& lastPoint = s.lastPoint;
    ForBlocks(
        count,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                rooms[k] = room(k);
                if (k >= byFirst.size()) {
                    starts[k] = firstPoint[tiny[leftover[k - byFirst.size()]].front()];
                    continue;
                }
                const Contour& c = contours[byFirst[k]];
                if (c.steps.empty()) {
                    starts[k] = firstPoint[c.first];
                } else if (!tiny.empty() && tinyFirst[k] < tinyFirst[k + 1] &&
                           tinies[tinyFirst[k]].at == 0) {
                    starts[k] = firstPoint[tiny[tinies[tinyFirst[k]].group].front()];
                } else {
                    const Step& step = c.steps.front();
                    starts[k] = step.forward ? firstPoint[step.piece] : lastPoint[step.piece];
                }
            }
        },
        making);
    Box frame{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const Point& p : starts) frame.Include(p);
    const auto keys = std::make_unique_for_overwrite<std::uint64_t[]>(count);
    ForBlocks(
        count,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) keys[k] = HilbertIndex(starts[k], frame);
        },
        making);
    const std::unique_ptr<std::size_t[]> order = SortedByKey({keys.get(), count}, making);
    std::vector<Path> out = std::move(*ready.Take());
    // Each contour in the new order lies at the end of a chain of loads that land anywhere (its
    // number, its steps, its pieces, their segments), and made one after the other, each waited
    // for memory once a link. A batch of contours is asked of memory a link at a time instead:
    // the loads of a link wait side by side, and the batch is then made from the caches.
    auto askBatch = [&](std::size_t from, std::size_t to) {
        const std::size_t made = byFirst.size();
        auto lines = [](const void* begin, std::size_t bytes) {
            constexpr std::size_t kLine = 64, kMostBytes = 1'024;
            const char* p = static_cast<const char*>(begin);
            for (std::size_t at = 0; at < std::min(bytes, kMostBytes); at += kLine) AskLine(p + at);
            if (bytes > 0) AskLine(p + std::min(bytes, kMostBytes) - 1);
        };
        auto contourOf = [&](std::size_t k) -> const Contour* {
            return order[k] < made ? &contours[byFirst[order[k]]] : nullptr;
        };
        for (std::size_t k = from; k < to; ++k)
            if (order[k] < made) AskLine(&byFirst[order[k]]);
        for (std::size_t k = from; k < to; ++k)
            if (order[k] < made) lines(&contours[byFirst[order[k]]], sizeof(Contour));
        for (std::size_t k = from; k < to; ++k) {
            const Contour* c = contourOf(k);
            if (!c) continue;
            lines(&pieces[c->first], sizeof(Path));
            if (!c->steps.empty()) lines(c->steps.data(), c->steps.size() * sizeof(Step));
        }
        for (std::size_t k = from; k < to; ++k) {
            const Contour* c = contourOf(k);
            if (!c) continue;
            if (c->steps.empty()) {
                const std::vector<Segment>& segments = pieces[c->first].segments;
                lines(segments.data(), segments.size() * sizeof(Segment));
                continue;
            }
            for (const Step& step : c->steps) lines(&pieces[step.piece], sizeof(Path));
        }
        for (std::size_t k = from; k < to; ++k) {
            const Contour* c = contourOf(k);
            if (!c) continue;
            for (const Step& step : c->steps) {
                const std::vector<Segment>& segments = pieces[step.piece].segments;
                lines(segments.data(), segments.size() * sizeof(Segment));
            }
        }
    };
    constexpr std::size_t kBatch = 64;
    std::atomic<bool> anyOpen{false};
    // The contours are made in the new order, a block of it by one thread, each into a buffer
    // taken where it comes: the blocks' buffers lie in the order of the blocks, and the writes
    // run ahead in memory while the reads land anywhere. Each thread makes room in its heap
    // for a block's buffers at once (HeapRoom), so that the heaps grow under the process's
    // lock a few times a block rather than a page at a time. Every piece belongs to one
    // contour.
    ForBlocks(
        count,
        [&](std::size_t begin, std::size_t end) {
            std::size_t bytes = 0;
            for (std::size_t k = begin; k < end; ++k)
                if (rooms[order[k]] > 0) bytes += HeapBytes(rooms[order[k]]);
            const HeapRoom room(bytes);
            bool allClosed = true;
            for (std::size_t k = begin; k < end; ++k) {
                if ((k - begin) % kBatch == 0) askBatch(k, std::min(end, k + kBatch));
                Path& path = out[k];
                if (rooms[order[k]] > 0) path.segments.reserve(rooms[order[k]]);
                make(order[k], true, path);
                if (extents) extents->Of(k, path);
                allClosed = allClosed && path.closed && !path.segments.empty();
            }
            if (!allClosed) anyOpen.store(true, std::memory_order_relaxed);
        },
        making);
    if (extents) extents->allClosed = !anyOpen.load();
    return out;
}

}  // namespace orvalia::cam
