#include "cam/toolpath/order.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "cam/toolpath/box_tree.h"
#include "cam/toolpath/containment.h"
#include "cam/toolpath/geometry.h"

namespace orvalia::cam {
namespace {

// Contours near each contour that the improving moves try to make its neighbour in the tour.
constexpr std::size_t kNeighbours = 8;
constexpr std::size_t kSlots = 4 * kNeighbours;
// Up to this many contours the tour is also searched with every contour a neighbour of every
// other, and the shorter of the two tours is kept: in a small drawing the nearest few are not
// always the ones a good move needs.
constexpr std::size_t kWideContours = 64;
// The longest block of consecutive contours that an or-opt move carries elsewhere: 3 as
// usual, longer in small drawings (so that a far cluster cut in the middle of a tour can move
// to its end whole), as far as kBlockWork per contour allows.
constexpr std::size_t kLongestBlock = 3;
constexpr std::size_t kLongestSmallBlock = 32;
constexpr std::size_t kBlockWork = 2048;
// A move must save more than this (mm) to be taken, so rounding never makes moves cycle.
constexpr double kSaving = 1e-9;
// Relative slack on a lower bound from boxes: points worked out on a segment stray from it by
// rounding errors of some ulps of their coordinates.
constexpr double kBoundSlack = 1e-12;
// An entry nearer a vertex than the programs' resolution (a thousandth) goes to the vertex,
// so that no segment is split into a piece the program cannot show.
constexpr double kVertexSnap = 0.001;
// Work for the improving moves when the caller names no budget: enough for drawings of up to
// kConvergedContours contours to converge (a unit is about a tenth of a microsecond), then the
// same total spread thinner, down to kBudgetPerContour units a contour, so that a large sheet
// is planned in time near its reading.
constexpr std::uint64_t kBaseBudget = 8'000'000;
constexpr std::uint64_t kConvergedContours = 2'000;
constexpr std::uint64_t kBudgetPerContour = 8;
// Above this many contours the entries slide without looking ahead (it costs a golden-section
// search over the next contour per step).
constexpr std::size_t kLookAheadContours = 5'000;
// Golden-section steps when an entry slides along one segment (0.618^40 of its length).
constexpr int kEntrySteps = 40;
// A closed contour followed by a closed one of at most this many segments slides its entry
// first as if the next one were entered at its nearest point: pairs of nearly equal contours
// (an outline and its offset) then move together instead of holding each other in place.
constexpr std::size_t kLookAheadSegments = 64;
// Rounds of improving moves, between which the entries slide.
constexpr std::size_t kRounds = 4;
// Up to this many contours, and this many ways in (vertices of closed contours, ends of open
// ones), every order is tried by a dynamic programme over the sets already cut: small drawings
// get their best tour, not a local optimum.
constexpr std::size_t kExactContours = 12;
constexpr std::size_t kExactWays = 64;
// Up to this many contours a second tour is planned, without holes first and then mended, whose
// moves begin by trying every reversal of the tour (kScanPairs of them a unit of work); the
// shorter of the tours is kept.
constexpr std::size_t kScanContours = 2'000;
constexpr std::size_t kScanPairs = 16;
// Then, up to this many contours, kicks of stretches of up to kKickSpan contours, as many as
// kKicksPerContour a contour and kKickWork units of work allow.
constexpr std::size_t kKickContours = 1'000;
constexpr std::size_t kKickSpan = 30;
constexpr std::uint64_t kKickWork = 3'000'000;
constexpr std::size_t kKicksPerContour = 1;
constexpr std::uint64_t kKickSeed = 0x9E3779B97F4A7C15u;

// How widely a planner searches, beyond the greedy tour and the moves near each contour.
struct Search {
    bool wide = false;   // every contour a neighbour of every other
    bool scan = false;   // every reversal of the tour tried first
    bool kicks = false;  // then stretches of the tour swapped, kept when that helps
    // A stretch of a large drawing: the moves tried first around the longest rapid moves, the
    // entries slid to a point worked out rather than searched for.
    bool stretch = false;
};

struct Entry {
    std::size_t segment = 0;
    double at = 0;
    Point point;
    double distance = 0;
};

// A small drawing's planner measures travel millions of times: a square root of the squares,
// within an ulp or so of hypot's result, costs a fraction of it; hypot serves where the squares
// overflow.
double QuickTravel(Point a, Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    return std::isfinite(d) ? d : std::hypot(dx, dy);
}

// The same for the way from p to the nearest point of a box.
double QuickReach(const Box& box, Point p) {
    const double d = std::sqrt(box.Distance2(p));
    return std::isfinite(d) ? d : box.Distance(p);
}

double Squared(Point a, Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// `walk` walks the segment.
Entry Snapped(const Path& path, std::size_t segment, double at, const Walker& walk) {
    const Segment& s = path.segments[segment];
    const double length = walk.Length();
    if (at * length < kVertexSnap) return {segment, 0, s.start, 0};
    if ((1 - at) * length < kVertexSnap) {
        const std::size_t next = (segment + 1) % path.segments.size();
        return {next, 0, path.segments[next].start, 0};
    }
    return {segment, at, walk.At(at), 0};
}

// Where along the piece the way from p to q through it is about the shortest: on a line
// exactly (with q mirrored to p's side the way is straight), on an arc where the bisector of
// the directions to p and q meets it, or its nearest point to that (exact when p and q lie
// equally far, close when they lie far against the radius). `walk` walks the piece.
// The direction from an arc's centre that halves the angle between the directions to p and q,
// as ShortcutAt works it out (unnormalised, with its length `m`): the same for every arc about
// the same centre, such as the halves of a circle.
// So is, where their radii are the same, the point the bisector meets them at, and its angle.
struct Bisector {
    bool known = false;
    Point centre;
    double mx = 0, my = 0, m = 0;
    bool aimed = false;
    Point target;
    double angle = 0;
};

bool SameBits(Point a, Point b) {
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

// `bisector`, if given, keeps the last arc's bisector for the next one of the same p and q.
double ShortcutAt(const Segment& s, Point p, Point q, const Walker& walk,
                  Bisector* bisector = nullptr) {
    if (s.kind == Segment::Kind::Line) {
        const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
        const double length2 = dx * dx + dy * dy;
        if (!(length2 > 0)) return 0;
        const double px = p.x - s.start.x, py = p.y - s.start.y;
        const double qx = q.x - s.start.x, qy = q.y - s.start.y;
        const double tp = (px * dx + py * dy) / length2, tq = (qx * dx + qy * dy) / length2;
        const double hp = std::abs(dx * py - dy * px), hq = std::abs(dx * qy - dy * qx);
        const double t = hp + hq > 0 ? (tp * hq + tq * hp) / (hp + hq) : tp;
        return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0;
    }
    const double r = walk.Radius();
    double mx = 0, my = 0, m = 0;
    if (bisector && bisector->known && SameBits(bisector->centre, s.centre)) {
        mx = bisector->mx, my = bisector->my, m = bisector->m;
    } else {
        const double ax = p.x - s.centre.x, ay = p.y - s.centre.y;
        const double bx = q.x - s.centre.x, by = q.y - s.centre.y;
        const double a = std::hypot(ax, ay), b = std::hypot(bx, by);
        mx = (a > 0 ? ax / a : 0) + (b > 0 ? bx / b : 0);
        my = (a > 0 ? ay / a : 0) + (b > 0 ? by / b : 0);
        m = std::hypot(mx, my);
        if (bisector) *bisector = {true, s.centre, mx, my, m, false, {}, 0};
    }
    if (!(m > 0) || !std::isfinite(m)) return walk.NearestAt(p);
    const Point target{s.centre.x + r * mx / m, s.centre.y + r * my / m};
    if (!bisector) return walk.NearestAt(target);
    if (!bisector->aimed || !SameBits(bisector->target, target)) {
        bisector->aimed = true;
        bisector->target = target;
        bisector->angle = walk.AngleOf(target);
    }
    return walk.NearestAt(target, bisector->angle);
}

// Turned; with `figures` (its segments', as Bounds gives them), `length` receives the turned
// contour's Length, summed from them in the turned contour's order.
Path TurnedAlong(Path&& contour, const Visit& visit, const Figures* figures = nullptr,
                 double* length = nullptr) {
    std::vector<Segment>& segments = contour.segments;
    const std::size_t n = segments.size();
    auto add = [&](std::size_t from, std::size_t to) {
        if (length)
            for (std::size_t k = from; k < to; ++k) *length += figures[k].length;
    };
    if (length) *length = 0;
    if (!contour.closed) {
        if (visit.reversed) {
            Reverse(contour);
            // A reversed arc's radius is measured from its other end.
            if (length) *length = Length(contour);
        } else {
            add(0, n);
        }
        return std::move(contour);
    }
    if (visit.segment == 0 && visit.at == 0) {
        add(0, n);
        return std::move(contour);
    }
    const std::size_t first = visit.segment;
    const auto at = segments.begin() + static_cast<std::ptrdiff_t>(first);
    if (visit.at > 0) {
        // Part(split, at, 1) in its place and Part(split, 0, at) at the end, the point between
        // them worked out once.
        Segment before = *at;
        const Walker walk = figures ? Walker(before, figures[first]) : Walker(before);
        const Point point = walk.At(visit.at);
        double lengthBefore = 0, lengthAfter = 0;
        if (length) walk.PartLengths(point, lengthBefore, lengthAfter);  // `before` still whole
        at->start = point;
        before.end = point;
        std::rotate(segments.begin(), at, segments.end());
        segments.push_back(before);
        if (length) {
            *length += lengthAfter;
            add(first + 1, n);
            add(0, first);
            *length += lengthBefore;
        }
        return std::move(contour);
    }
    std::rotate(segments.begin(), at, segments.end());
    add(first, n);
    add(0, first);
    return std::move(contour);
}

class Planner {
  public:
    Planner(std::span<const Path> contours, std::span<const std::size_t> parent,
            const OrderOptions& options, Search search = {})
        : contours_(contours),
          parent_(parent),
          start_(options.start),
          n_(contours.size()),
          pos_(n_),
          reversed_(n_, 0),
          entry_(n_),
          in_(n_),
          out_(n_) {
        MarkAll();
        const std::uint64_t n = std::max<std::uint64_t>(n_, 1);
        search_ = search;
        quick_ = n_ <= kScanContours || search.stretch;
        explicitBudget_ = options.budget != 0;
        budget_ = options.budget
                      ? options.budget
                      : std::max(kBudgetPerContour * n, n <= kConvergedContours
                                                            ? kBaseBudget
                                                            : kBaseBudget * kConvergedContours / n);
        // Every segment's box and figures, worked out once: the greedy search and the sliding
        // test them over and over. A contour's box is the union of its segments'.
        segmentFirst_.reserve(n_ + 1);
        boxes_.reserve(n_);
        std::size_t segments = 0;
        for (const Path& p : contours_) segments += p.segments.size();
        segmentBoxes_.reserve(segments);
        figures_.resize(segments);
        for (const Path& p : contours_) {
            segmentFirst_.push_back(segmentBoxes_.size());
            for (const Segment& s : p.segments)
                segmentBoxes_.push_back(Bounds(s, figures_[segmentBoxes_.size()]));
            Box box = p.segments.empty() ? Box{} : segmentBoxes_[segmentFirst_.back()];
            for (std::size_t k = segmentFirst_.back(); k < segmentBoxes_.size(); ++k)
                box.Include(segmentBoxes_[k]);
            boxes_.push_back(box);
        }
        segmentFirst_.push_back(segmentBoxes_.size());
    }

    // The tour, from the greedy one or, when `from` is given, from that tour with every outline
    // moved behind its holes.
    std::vector<Visit> Run(const std::vector<Visit>* from = nullptr) {
        if (n_ == 0) return {};
        if (from) {
            Seed(*from);
        } else {
            Greedy();
        }
        if (search_.stretch) return RunStretch();
        if (search_.scan) ScanReversals();
        Neighbours();
        // Rounds of moves, each followed by sliding the entries, until a round finds nothing
        // or the budget is spent.
        for (std::size_t round = 1; round <= kRounds; ++round) {
            const std::uint64_t before = taken_;
            if (spent_ >= budget_) break;
            if (round > 1 && n_ <= kConvergedContours) Neighbours();
            Improve(round == kRounds ? budget_ : budget_ / kRounds * round);
            SlideAll();
            if (taken_ == before) break;
        }
        if (search_.kicks && n_ <= kKickContours) {
            Kicks(explicitBudget_ ? budget_ : spent_ + kKickWork);
            SlideAll();
        }
        if (n_ <= kExactContours) Exact();
        return Visits();
    }

    // The contours moved out of `contours` (the planner's own) and turned as the visits cut
    // them, with their lengths from the segments' figures.
    TouredStretch Turn(std::span<Path> contours, std::vector<Visit>&& visits) const {
        TouredStretch toured;
        toured.paths.reserve(visits.size());
        toured.lengths.reserve(visits.size());
        for (const Visit& v : visits) {
            double length = 0;
            toured.paths.push_back(TurnedAlong(std::move(contours[v.contour]), v,
                                               figures_.data() + segmentFirst_[v.contour],
                                               &length));
            toured.lengths.push_back(length);
        }
        toured.visits = std::move(visits);
        return toured;
    }

  private:
    // A stretch of a large drawing: the greedy tour's entries slid, the budget spent on the
    // moves around its longest rapid moves, the entries slid again.
    std::vector<Visit> RunStretch() {
        SlideQuickly();
        Neighbours();
        // Worked out before the limit is set, so that the budget is the moves' own (in one
        // argument list the two would come in whichever order the compiler likes).
        const std::vector<std::size_t> worstFirst = WorstFirst();
        Improve(spent_ + budget_, worstFirst);
        SlideQuickly();
        if (n_ <= kExactContours) Exact();
        return Visits();
    }

    std::vector<Visit> Visits() const {
        std::vector<Visit> visits;
        visits.reserve(n_);
        for (std::size_t c : tour_) {
            Visit v;
            v.contour = c;
            v.reversed = Open(c) && reversed_[c];
            v.segment = entry_[c].segment;
            v.at = entry_[c].at;
            v.entry = EntryOf(c);
            v.exit = ExitOf(c);
            visits.push_back(v);
        }
        return visits;
    }

    bool Open(std::size_t c) const { return !contours_[c].closed; }
    // Large sheets planned in one piece, whose planning the reading outweighs, measure by hypot
    // as they always have.
    double Travel(Point a, Point b) const { return quick_ ? QuickTravel(a, b) : Distance(a, b); }
    double Reach(const Box& box, Point p) const {
        return quick_ ? QuickReach(box, p) : box.Distance(p);
    }
    Point EntryOf(std::size_t c) const { return in_[c]; }
    Point ExitOf(std::size_t c) const { return out_[c]; }
    // Every move asks where contours are entered and left: both are kept at hand, worked out
    // again whenever a contour's entry or direction changes.
    void Mark(std::size_t c) {
        if (!Open(c)) {
            in_[c] = out_[c] = entry_[c].point;
            return;
        }
        const Path& p = contours_[c];
        in_[c] = reversed_[c] ? p.segments.back().end : p.segments.front().start;
        out_[c] = reversed_[c] ? p.segments.front().start : p.segments.back().end;
    }
    void MarkAll() {
        for (std::size_t c = 0; c < n_; ++c) Mark(c);
    }
    // Where the tool stands before the contour at position k.
    Point Before(std::size_t k) const { return k == 0 ? start_ : ExitOf(tour_[k - 1]); }

    const Box* SegmentBoxes(std::size_t c) const { return segmentBoxes_.data() + segmentFirst_[c]; }
    const Figures& FiguresOf(std::size_t c, std::size_t segment) const {
        return figures_[segmentFirst_[c] + segment];
    }
    Walker WalkerOf(std::size_t c, std::size_t segment) const {
        return Walker(contours_[c].segments[segment], FiguresOf(c, segment));
    }
    Entry SnappedAt(std::size_t c, std::size_t segment, double at) const {
        return Snapped(contours_[c], segment, at, WalkerOf(c, segment));
    }

    // The distance from p to where the contour can be entered, and that entry.
    double Approach(std::size_t c, Point p, Entry* entry) const {
        const Path& path = contours_[c];
        if (Open(c)) {
            const double a = Travel(p, path.segments.front().start);
            const double b = Travel(p, path.segments.back().end);
            return std::min(a, b);
        }
        std::size_t segment = 0;
        Approach2(c, p, &segment);
        return EntryOn(c, segment, p, entry);
    }

    // The distance from p to the contour's nearest point on the segment, and that entry.
    double EntryOn(std::size_t c, std::size_t segment, Point p, Entry* entry) const {
        const Nearest n = WalkerOf(c, segment).NearestOn(p);
        if (entry) *entry = {segment, n.at, n.point, n.distance};
        return n.distance;
    }

    // The squared distance from p to where the contour can be entered, and for a closed one
    // the segment it is entered on; only the chosen segment's point is worked out, by Approach.
    double Approach2(std::size_t c, Point p, std::size_t* segment,
                     double bound = std::numeric_limits<double>::infinity()) const {
        const Path& path = contours_[c];
        if (Open(c))
            return std::min(Distance2(p, path.segments.front().start),
                            Distance2(p, path.segments.back().end));
        const Box* boxes = SegmentBoxes(c);
        const Figures* figures = figures_.data() + segmentFirst_[c];
        double best = std::numeric_limits<double>::infinity();
        std::size_t at = 0;
        for (std::size_t k = 0; k < path.segments.size(); ++k) {
            // Beyond the bound no segment can matter; one at it still can, by a tie.
            const double box = boxes[k].Distance2(p);
            if (box >= best || box > bound) continue;
            const double d = Distance2(path.segments[k], p, figures[k]);
            if (d < best) best = d, at = k;
        }
        if (segment) *segment = at;
        return best;
    }

    // The contours by the longer of the rapid moves to and from them, longest first: where a
    // budget covers a part of the tour, it is spent where the greedy tour left long jumps.
    std::vector<std::size_t> WorstFirst() {
        std::vector<std::pair<double, std::size_t>> jumps(n_);
        std::vector<double> in(n_);
        for (std::size_t k = 0; k < n_; ++k) in[k] = Travel(Before(k), EntryOf(tour_[k]));
        for (std::size_t k = 0; k < n_; ++k)
            jumps[k] = {-std::max(in[k], k + 1 < n_ ? in[k + 1] : 0.0), tour_[k]};
        spent_ += 4 * n_;
        // By the jump and then the contour: without a NaN in linear time, keyed by contour.
        if (std::none_of(jumps.begin(), jumps.end(),
                         [](const auto& j) { return std::isnan(j.first); })) {
            std::vector<double> byContour(n_);
            for (const auto& [jump, c] : jumps) byContour[c] = jump;
            return OrderByKey(byContour);
        }
        std::sort(jumps.begin(), jumps.end());
        std::vector<std::size_t> order(n_);
        for (std::size_t k = 0; k < n_; ++k) order[k] = jumps[k].second;
        return order;
    }

    // --- Greedy nearest neighbour over the contours whose holes are all cut ------------------
    void Greedy() {
        std::vector<std::size_t> pending(n_, 0);
        for (std::size_t c = 0; c < n_; ++c)
            if (parent_[c] != kNoContour) ++pending[parent_[c]];
        // The tree of contour boxes serves the neighbour lists afterwards, all switched on.
        std::vector<std::uint8_t> ready(n_, 0);
        for (std::size_t c = 0; c < n_; ++c) ready[c] = pending[c] == 0 ? 1 : 0;
        all_.emplace(boxes_, ready);
        BoxTree& free = *all_;
        Point at = start_;
        tour_.reserve(n_);
        std::vector<std::size_t> segmentAt(n_, 0);
        for (std::size_t step = 0; step < n_; ++step) {
            double distance2 = 0;
            // Each contour looked at keeps the segment it would be entered on.
            auto exact = [&](std::size_t k, double bound) {
                return Approach2(k, at, &segmentAt[k], bound);
            };
            const std::size_t c = free.Nearest(at, exact, distance2);
            if (c >= n_) break;  // cannot happen: the containment is a forest
            if (Open(c)) {
                const Path& p = contours_[c];
                reversed_[c] =
                    Travel(at, p.segments.back().end) < Travel(at, p.segments.front().start);
                Mark(c);
            } else {
                const Walker walk = WalkerOf(c, segmentAt[c]);
                entry_[c] = Snapped(contours_[c], segmentAt[c], walk.NearestAt(at), walk);
                Mark(c);
            }
            pos_[c] = tour_.size();
            tour_.push_back(c);
            at = ExitOf(c);
            free.SetActive(c, false);
            const std::size_t up = parent_[c];
            if (up != kNoContour && --pending[up] == 0) free.SetActive(up, true);
        }
    }

    // The contours a move tries to bring next to c: those whose boxes lie nearest to where c
    // is entered and left (closed contours can be entered anywhere in theirs), and those
    // whose entry or exit points lie nearest (the ends of open contours).
    // Builds the trees the neighbour lists come from; the lists themselves are made when a
    // contour is first looked at, so that a large sheet, of which the budget visits a part,
    // pays for that part only.
    void Neighbours() {
        if (all_) {
            all_->SetAllActive(true);
        } else {
            all_.emplace(boxes_, true);  // a seeded tour has built no tree yet
        }
        std::vector<Box> ends;
        owner_.clear();
        for (std::size_t c = 0; c < n_; ++c) {
            for (Point p : {EntryOf(c), ExitOf(c)}) {
                if (Open(c) || owner_.empty() || owner_.back() != c) {
                    ends.push_back({p.x, p.y, p.x, p.y});
                    owner_.push_back(c);
                }
            }
        }
        points_.emplace(std::move(ends), true);
        longestBlock_ = std::max(kLongestBlock, std::min(kLongestSmallBlock, kBlockWork / n_));
        slots_ = search_.wide ? n_ : kSlots;
        listAt_.assign(n_, kNotListed);
        lists_ = 0;
    }

    // The slots of contour c's list, made on first use in blocks of kBlockLists lists: a large
    // sheet, of which the budget visits a part, does not fill slots for all of its contours.
    // A block never moves, so a list stays where it is while others are made.
    std::size_t* ListOf(std::size_t c, bool& fresh) {
        fresh = listAt_[c] == kNotListed;
        if (fresh) {
            if (lists_ % kBlockLists == 0 && lists_ / kBlockLists == blocks_.size())
                blocks_.push_back(std::make_unique<std::size_t[]>(kBlockLists * slots_));
            listAt_[c] = lists_++;
        }
        std::size_t* block = blocks_[listAt_[c] / kBlockLists].get();
        std::size_t* slot = block + listAt_[c] % kBlockLists * slots_;
        if (fresh) std::fill(slot, slot + slots_, kNoContour);
        return slot;
    }

    const std::size_t* NeighboursOf(std::size_t c) {
        bool fresh = false;
        std::size_t* slot = ListOf(c, fresh);
        if (!fresh) return slot;
        std::size_t count = 0;
        if (search_.wide) {
            for (std::size_t k = 0; k < n_; ++k)
                if (k != c) slot[count++] = k;
            return slot;
        }
        auto take = [&](std::size_t other) {
            if (other != c && count < slots_ &&
                std::find(slot, slot + count, other) == slot + count)
                slot[count++] = other;
        };
        for (Point p : {ExitOf(c), EntryOf(c)}) {
            spent_ += 4 * kNeighbours;
            all_->KNearest(p, kNeighbours, c, found_);
            for (const auto& f : found_) take(f.second);
            points_->KNearest(p, kNeighbours + 2, kNoContour, found_);
            for (const auto& f : found_) take(owner_[f.second]);
            if (!Open(c)) break;
        }
        return slot;
    }

    // --- Improving moves ---------------------------------------------------------------------
    double ReversalGain(std::size_t l, std::size_t r) const {
        const Point p = Before(l);
        const std::size_t first = tour_[l], last = tour_[r];
        double before = Travel(p, EntryOf(first)), after = Travel(p, ExitOf(last));
        if (r + 1 < n_) {
            const Point next = EntryOf(tour_[r + 1]);
            before += Travel(ExitOf(last), next);
            after += Travel(EntryOf(first), next);
        }
        return before - after;
    }

    bool ReversalKeepsOrder(std::size_t l, std::size_t r) {
        spent_ += r - l + 1;
        for (std::size_t k = l; k <= r; ++k) {
            const std::size_t up = parent_[tour_[k]];
            if (up != kNoContour && pos_[up] >= l && pos_[up] <= r) return false;
        }
        return true;
    }

    // Reverses [l, r] if that saves travel and keeps holes first. A small closed contour right
    // behind the block may move its entry to where the block now leaves off: that is how the
    // outline cut after its holes follows the tour's changes.
    bool TryReversal(std::size_t l, std::size_t r) {
        ++spent_;
        double gain = ReversalGain(l, r);
        bool reenter = false;
        Entry entry;
        if (r + 1 < n_ && !Open(tour_[r + 1]) &&
            contours_[tour_[r + 1]].segments.size() <= kLookAheadSegments) {
            const std::size_t next = tour_[r + 1];
            spent_ += contours_[next].segments.size();
            Approach(next, EntryOf(tour_[l]), &entry);
            entry = SnappedAt(next, entry.segment, entry.at);
            const Point p = Before(l), old = entry_[next].point;
            double before = Travel(p, EntryOf(tour_[l])) + Travel(ExitOf(tour_[r]), old);
            double after = Travel(p, ExitOf(tour_[r])) + Travel(EntryOf(tour_[l]), entry.point);
            if (r + 2 < n_) {
                const Point then = EntryOf(tour_[r + 2]);
                before += Travel(old, then);
                after += Travel(entry.point, then);
            }
            if (before - after > gain) gain = before - after, reenter = true;
        }
        if (gain <= kSaving || !ReversalKeepsOrder(l, r)) return false;
        Reverse(l, r);
        if (reenter) entry_[tour_[r + 1]] = entry, Mark(tour_[r + 1]);
        return true;
    }

    void Reverse(std::size_t l, std::size_t r) {
        spent_ += r - l + 1;
        std::reverse(tour_.begin() + l, tour_.begin() + r + 1);
        for (std::size_t k = l; k <= r; ++k) {
            pos_[tour_[k]] = k;
            if (Open(tour_[k])) reversed_[tour_[k]] ^= 1, Mark(tour_[k]);
        }
    }

    // What taking the block [s, s + len) out of the tour saves.
    double RemovalGain(std::size_t s, std::size_t len) const {
        const std::size_t first = tour_[s], last = tour_[s + len - 1];
        const Point p = Before(s);
        double gain = Travel(p, EntryOf(first));
        if (s + len < n_) {
            const Point next = EntryOf(tour_[s + len]);
            gain += Travel(ExitOf(last), next) - Travel(p, next);
        }
        return gain;
    }

    // What putting the block, entered at `in` and left at `out`, behind position q costs
    // (q + 1 == 0: at the front).
    // The gap behind position q, which a block may fill: what it joins, worked out once for
    // all the blocks tried there.
    struct Gap {
        Point at, next;
        bool hasNext = false;
        double span = 0;  // from at to next
    };
    Gap GapBehind(std::ptrdiff_t q) const {
        Gap gap;
        gap.at = q < 0 ? start_ : ExitOf(tour_[static_cast<std::size_t>(q)]);
        const auto after = static_cast<std::size_t>(q + 1);
        gap.hasNext = after < n_;
        if (gap.hasNext) {
            gap.next = EntryOf(tour_[after]);
            gap.span = Travel(gap.at, gap.next);
        }
        return gap;
    }
    double InsertionCost(Point in, Point out, const Gap& gap) const {
        double cost = Travel(gap.at, in);
        if (gap.hasNext) cost += Travel(out, gap.next) - gap.span;
        return cost;
    }

    // False when closed contour c, wherever on it entered, cannot be put into the gap for
    // a gain over kSaving, its removal saving `removal`: the ways to and from its box bound the
    // insertion from below. The slack covers the rounding of points on it, which grows with
    // their coordinates.
    bool CanGain(std::size_t c, double removal, const Gap& gap) const {
        const Box& box = boxes_[c];
        double least = Reach(box, gap.at);
        double slack = std::abs(gap.at.x) + std::abs(gap.at.y);
        if (gap.hasNext) {
            least += Reach(box, gap.next) - gap.span;
            slack += std::abs(gap.next.x) + std::abs(gap.next.y);
        }
        return removal - least + kBoundSlack * (1 + slack) > kSaving;
    }

    bool MoveKeepsOrder(std::size_t s, std::size_t len, std::ptrdiff_t q, bool flip) {
        const std::size_t end = s + len;  // one past the block
        auto inBlock = [&](std::size_t c) {
            return c != kNoContour && pos_[c] >= s && pos_[c] < end;
        };
        if (flip) {
            spent_ += len;
            for (std::size_t k = s; k < end; ++k)
                if (inBlock(parent_[tour_[k]])) return false;
        }
        if (q >= static_cast<std::ptrdiff_t>(end)) {
            // Later: nothing the block jumps over may be the outline of a contour in it.
            const auto last = static_cast<std::size_t>(q);
            spent_ += len;
            for (std::size_t k = s; k < end; ++k) {
                const std::size_t up = parent_[tour_[k]];
                if (up != kNoContour && pos_[up] >= end && pos_[up] <= last) return false;
            }
            return true;
        }
        // Earlier: nothing the block jumps over may be a hole of a contour in it.
        const auto from = static_cast<std::size_t>(q + 1);
        spent_ += s - from;
        for (std::size_t k = from; k < s; ++k)
            if (inBlock(parent_[tour_[k]])) return false;
        return true;
    }

    void Move(std::size_t s, std::size_t len, std::ptrdiff_t q, bool flip) {
        std::size_t lo, hi, blockAt;
        if (q >= static_cast<std::ptrdiff_t>(s + len)) {
            lo = s, hi = static_cast<std::size_t>(q) + 1;
            std::rotate(tour_.begin() + lo, tour_.begin() + s + len, tour_.begin() + hi);
            blockAt = hi - len;
        } else {
            lo = static_cast<std::size_t>(q + 1), hi = s + len;
            std::rotate(tour_.begin() + lo, tour_.begin() + s, tour_.begin() + hi);
            blockAt = lo;
        }
        if (flip) {
            std::reverse(tour_.begin() + blockAt, tour_.begin() + blockAt + len);
            for (std::size_t k = blockAt; k < blockAt + len; ++k)
                if (Open(tour_[k])) reversed_[tour_[k]] ^= 1, Mark(tour_[k]);
        }
        spent_ += hi - lo;
        for (std::size_t k = lo; k < hi; ++k) pos_[tour_[k]] = k;
    }

    // Tries the moves around contour c; true when one was taken.
    bool TryAround(std::size_t c) {
        const std::size_t i = pos_[c];
        ++spent_;
        if (Open(c) && ReversalGain(i, i) > kSaving) {
            Reverse(i, i);
            return true;
        }
        if (i > 0 && TryReversal(0, i)) return true;
        const std::size_t* slot = NeighboursOf(c);
        for (std::size_t k = 0; k < slots_ && slot[k] != kNoContour; ++k) {
            const std::size_t j = pos_[slot[k]];
            // 2-opt: the neighbour's exit joined to c's (it follows c, reversed, or c follows
            // it), or the neighbour's entry to c's.
            if (j > i + 1 && TryReversal(i + 1, j)) return true;
            if (j + 1 < i && TryReversal(j + 1, i)) return true;
            if (j > i && TryReversal(i, j - 1)) return true;
            if (j < i && TryReversal(j, i - 1)) return true;
            // Or-opt: blocks that start or end at c, put just behind or before the neighbour.
            for (std::size_t len = 1; len <= longestBlock_; ++len) {
                for (int side = 0; side < 2; ++side) {
                    if (side == 1 && len == 1) continue;
                    if (side == 0 && i + len > n_) continue;
                    if (side == 1 && i + 1 < len) continue;
                    const std::size_t s = side == 0 ? i : i + 1 - len;
                    const double removal = RemovalGain(s, len);
                    const auto js = static_cast<std::ptrdiff_t>(j);
                    for (std::ptrdiff_t q : {js, js - 1}) {
                        if (q >= static_cast<std::ptrdiff_t>(s) - 1 &&
                            q < static_cast<std::ptrdiff_t>(s + len))
                            continue;
                        const Gap gap = GapBehind(q);
                        if (len == 1 && !Open(c)) {
                            // A closed contour moved alone is entered where its new
                            // neighbour leaves it the least way.
                            Entry e;
                            spent_ += contours_[c].segments.size();
                            if (!CanGain(c, removal, gap)) continue;
                            Approach(c, gap.at, &e);
                            e = SnappedAt(c, e.segment, e.at);
                            if (removal - InsertionCost(e.point, e.point, gap) > kSaving &&
                                MoveKeepsOrder(s, 1, q, false)) {
                                Move(s, 1, q, false);
                                entry_[c] = e;
                                Mark(c);
                                return true;
                            }
                            continue;
                        }
                        for (bool flip : {false, true}) {
                            ++spent_;
                            const std::size_t first = tour_[s], last = tour_[s + len - 1];
                            const Point in = flip ? ExitOf(last) : EntryOf(first);
                            const Point out = flip ? EntryOf(first) : ExitOf(last);
                            if (removal - InsertionCost(in, out, gap) > kSaving &&
                                MoveKeepsOrder(s, len, q, flip)) {
                                Move(s, len, q, flip);
                                return true;
                            }
                        }
                    }
                }
            }
        }
        return false;
    }

    // Tries the moves around every contour of `first` (all when empty), and again around
    // those whose surroundings a move changed, until none helps or `until` work is spent.
    void Improve(std::uint64_t until, const std::vector<std::size_t>& first = {}) {
        std::deque<std::size_t> queue;
        std::vector<std::uint8_t> queued(n_, 0);
        auto push = [&](std::size_t c) {
            if (!queued[c]) queued[c] = 1, queue.push_back(c);
        };
        for (std::size_t c : first.empty() ? tour_ : first) push(c);
        while (!queue.empty() && spent_ < until) {
            const std::size_t c = queue.front();
            queue.pop_front();
            queued[c] = 0;
            if (!TryAround(c)) continue;
            ++taken_;
            // The contours whose surroundings changed look again.
            push(c);
            const std::size_t i = pos_[c];
            for (std::size_t k = i > 2 ? i - 2 : 0; k < std::min(n_, i + 3); ++k) push(tour_[k]);
            const std::size_t* slot = NeighboursOf(c);
            for (std::size_t k = 0; k < slots_ && slot[k] != kNoContour; ++k) push(slot[k]);
        }
    }

    // --- A tour made without holes first, mended ---------------------------------------------
    // Takes the tour as given, then moves every outline cut before one of its holes to the
    // place behind its last hole where it costs the least: deepest outlines first, so that an
    // outline moves behind holes that are already where they stay.
    void Seed(const std::vector<Visit>& from) {
        for (const Visit& v : from) {
            const std::size_t c = v.contour;
            pos_[c] = tour_.size();
            tour_.push_back(c);
            reversed_[c] = v.reversed;
            entry_[c] = {v.segment, v.at, v.entry, 0};
            Mark(c);
        }
        const std::vector<std::size_t> depth = NestingDepths(parent_);
        std::vector<std::size_t> outlines;
        std::vector<std::uint8_t> isOutline(n_, 0);
        for (std::size_t c = 0; c < n_; ++c)
            if (parent_[c] != kNoContour) isOutline[parent_[c]] = 1;
        for (std::size_t c = 0; c < n_; ++c)
            if (isOutline[c]) outlines.push_back(c);
        std::stable_sort(outlines.begin(), outlines.end(),
                         [&](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
        spent_ += n_ + outlines.size();
        for (std::size_t o : outlines) {
            std::size_t after = 0;  // one past the last hole of o
            for (std::size_t c = 0; c < n_; ++c)
                if (parent_[c] == o) after = std::max(after, pos_[c] + 1);
            spent_ += n_;
            if (pos_[o] >= after) continue;
            const std::size_t from = pos_[o];
            tour_.erase(tour_.begin() + from);
            --after;
            // The best gap behind position after - 1, the outline entered where it is nearest to
            // the contour before it; with the budget spent, the first gap that will do.
            double best = std::numeric_limits<double>::infinity();
            std::size_t at = tour_.size();
            Entry chosen;
            const Box& box = boxes_[o];
            for (std::size_t g = after; g <= tour_.size(); ++g) {
                if (spent_ >= budget_ && best < std::numeric_limits<double>::infinity()) break;
                const Point p = ExitOf(tour_[g - 1]);
                const bool hasNext = g < tour_.size();
                const Point q = hasNext ? EntryOf(tour_[g]) : Point{};
                const double skip = hasNext ? Travel(p, q) : 0.0;
                ++spent_;
                if (Reach(box, p) + (hasNext ? Reach(box, q) : 0.0) - skip >= best) continue;
                Entry e;
                spent_ += contours_[o].segments.size();
                Approach(o, p, &e);
                e = SnappedAt(o, e.segment, e.at);
                const double cost =
                    Travel(p, e.point) + (hasNext ? Travel(e.point, q) : 0.0) - skip;
                if (cost < best) best = cost, at = g, chosen = e;
            }
            tour_.insert(tour_.begin() + at, o);
            entry_[o] = chosen;
            Mark(o);
            const std::size_t lo = std::min(from, at);
            spent_ += tour_.size() - lo;
            for (std::size_t k = lo; k < tour_.size(); ++k) pos_[tour_[k]] = k;
        }
    }

    // --- Kicks --------------------------------------------------------------------------------
    // Iterated local search: two neighbouring stretches of the tour swap places (a double
    // bridge, which no reversal or short move undoes), the moves repair the tour around the
    // three seams, and the result is kept when it is shorter. A fixed generator makes the
    // kicks the same on every run.
    void Kicks(std::uint64_t until) {
        if (n_ < 8) return;
        std::uint64_t state = kKickSeed;
        auto below = [&](std::size_t bound) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            return static_cast<std::size_t>((state >> 33) % bound);
        };
        double length = TourLength();
        std::vector<std::size_t> seams;
        // The repairs move short blocks only: a kick disturbs the tour in three places.
        longestBlock_ = kLongestBlock;
        for (std::size_t kick = 0; kick < kKicksPerContour * n_ && spent_ < until; ++kick) {
            const std::size_t span = std::min(kKickSpan, (n_ - 1) / 3);
            const std::size_t a = 1 + below(span), b = 1 + below(span);
            const std::size_t i = below(n_ - a - b + 1), j = i + a, k = j + b;
            // [i, j) moves behind [j, k): none of its contours may be a hole of one there.
            spent_ += 3 * n_ + k - i;
            bool keeps = true;
            for (std::size_t m = i; m < j && keeps; ++m) {
                const std::size_t up = parent_[tour_[m]];
                keeps = up == kNoContour || pos_[up] < j || pos_[up] >= k;
            }
            if (!keeps) continue;
            const std::vector<std::size_t> tour = tour_;
            const std::vector<std::uint8_t> reversed = reversed_;
            const std::vector<Entry> entry = entry_;
            std::rotate(tour_.begin() + i, tour_.begin() + j, tour_.begin() + k);
            for (std::size_t m = i; m < k; ++m) pos_[tour_[m]] = m;
            seams.clear();
            for (std::size_t at : {i, i + b, k})
                for (std::size_t m = at > 0 ? at - 1 : 0; m < std::min(n_, at + 1); ++m)
                    seams.push_back(tour_[m]);
            Improve(until, seams);
            const double kicked = TourLength();
            if (kicked < length - kSaving) {
                length = kicked;
                continue;
            }
            tour_ = tour, reversed_ = reversed, entry_ = entry;
            MarkAll();
            for (std::size_t m = 0; m < n_; ++m) pos_[tour_[m]] = m;
        }
    }

    // --- Every reversal of the tour -----------------------------------------------------------
    // The improving moves look near each contour only; in a drawing of few contours, trying
    // every reversal first, until none helps, leads them to a better tour. A reversal can only
    // help when one of its two new approaches is shorter than the one it replaces, which
    // squared distances over the points kept by position tell without a square root.
    void ScanReversals() {
        std::vector<Point> in(n_), out(n_);
        std::vector<double> approach(n_);  // squared, to position k from the one before
        auto refresh = [&](std::size_t lo, std::size_t hi) {
            for (std::size_t k = lo; k < hi; ++k)
                in[k] = EntryOf(tour_[k]), out[k] = ExitOf(tour_[k]);
            for (std::size_t k = lo; k < std::min(hi + 1, n_); ++k)
                approach[k] = Squared(k == 0 ? start_ : out[k - 1], in[k]);
        };
        refresh(0, n_);
        spent_ += n_;
        for (bool better = true; better && spent_ < budget_;) {
            better = false;
            for (std::size_t l = 0; l < n_ && spent_ < budget_; ++l) {
                spent_ += (n_ - l) / kScanPairs + 1;
                for (std::size_t r = l; r < n_; ++r) {
                    const Point p = l == 0 ? start_ : out[l - 1];
                    if (Squared(p, out[r]) >= approach[l] &&
                        (r + 1 == n_ || Squared(in[l], in[r + 1]) >= approach[r + 1]))
                        continue;
                    if (ReversalGain(l, r) > kSaving && ReversalKeepsOrder(l, r)) {
                        Reverse(l, r), better = true;
                        refresh(l, r + 1);
                    }
                }
            }
        }
    }

    // --- Entries slid to the point that serves both neighbours in the tour -------------------
    // Slides the entries with the look-ahead and then without, unless that leaves the tour
    // longer than sliding without it alone.
    void SlideAll() {
        if (n_ > kLookAheadContours) return SlideEntries(false);
        const std::vector<Entry> saved = entry_;
        const double before = TourLength();
        SlideEntries(true);
        SlideEntries(false);
        if (TourLength() <= before) return;
        entry_ = saved;
        MarkAll();
        SlideEntries(false);
    }

    void SlideEntries(bool ahead) {
        for (std::size_t k = 0; k < n_; ++k) {
            // A large sheet slides its entries as far as the budget goes: the greedy tour
            // already entered each contour at its point nearest the one before.
            if (n_ > kConvergedContours && spent_ >= budget_) break;
            const std::size_t c = tour_[k];
            if (Open(c)) continue;
            const Path& path = contours_[c];
            const Point p = Before(k);
            const bool hasNext = k + 1 < n_;
            const Point q = hasNext ? EntryOf(tour_[k + 1]) : Point{};
            const bool lookAhead = ahead && hasNext && !Open(tour_[k + 1]) &&
                                   contours_[tour_[k + 1]].segments.size() <= kLookAheadSegments;
            auto cost = [&](Point e) {
                if (lookAhead) return Travel(p, e) + Approach(tour_[k + 1], e, nullptr);
                return Travel(p, e) + (hasNext ? Travel(e, q) : 0.0);
            };
            double best = cost(entry_[c].point);
            Entry chosen = entry_[c];
            const Box* boxes = SegmentBoxes(c);
            spent_ += path.segments.size();
            for (std::size_t s = 0; s < path.segments.size(); ++s) {
                if (!lookAhead && Reach(boxes[s], p) + (hasNext ? Reach(boxes[s], q) : 0.0) >= best)
                    continue;
                const Segment& seg = path.segments[s];
                const Walker walk = WalkerOf(c, s);
                auto f = [&](double t) { return cost(walk.At(t)); };
                double lo = 0, hi = 1;
                if (seg.kind == Segment::Kind::Arc) {
                    // Along an arc the cost need not have one minimum: bracket the best sample.
                    constexpr int kSamples = 8;
                    int bestSample = 0;
                    double bestValue = f(0);
                    for (int i = 1; i <= kSamples; ++i) {
                        const double v = f(static_cast<double>(i) / kSamples);
                        if (v < bestValue) bestValue = v, bestSample = i;
                    }
                    lo = std::max(0.0, (bestSample - 1.0) / kSamples);
                    hi = std::min(1.0, (bestSample + 1.0) / kSamples);
                }
                // Along a line the cost is convex: a golden-section search finds its minimum.
                constexpr double kGolden = 0.6180339887498949;
                double a = hi - kGolden * (hi - lo), b = lo + kGolden * (hi - lo);
                double fa = f(a), fb = f(b);
                for (int step = 0; step < kEntrySteps; ++step) {
                    if (fa < fb) {
                        hi = b, b = a, fb = fa, a = hi - kGolden * (hi - lo), fa = f(a);
                    } else {
                        lo = a, a = b, fa = fb, b = lo + kGolden * (hi - lo), fb = f(b);
                    }
                }
                spent_ += kEntrySteps * (lookAhead ? kLookAheadSegments : 1);
                for (double t : {0.0, (lo + hi) / 2, 1.0}) {
                    const Entry e = Snapped(path, s, t, walk);
                    const double v = cost(e.point);
                    if (v < best - kSaving) best = v, chosen = e;
                }
            }
            entry_[c] = chosen;
            Mark(c);
        }
    }

    // Slides each closed contour's entry to where the way from the contour before to the one
    // after through it is about the shortest, segment by segment (ShortcutAt), in one pass:
    // a large drawing's stretches cannot afford the search of SlideEntries.
    void SlideQuickly() {
        for (std::size_t k = 0; k < n_; ++k) {
            const std::size_t c = tour_[k];
            if (Open(c)) continue;
            const Path& path = contours_[c];
            const Point p = Before(k);
            const bool hasNext = k + 1 < n_;
            const Point q = hasNext ? EntryOf(tour_[k + 1]) : p;
            auto cost = [&](Point e) { return Travel(p, e) + (hasNext ? Travel(e, q) : 0.0); };
            double best = cost(entry_[c].point);
            Entry chosen = entry_[c];
            const Box* boxes = SegmentBoxes(c);
            spent_ += path.segments.size();
            Bisector bisector;
            for (std::size_t s = 0; s < path.segments.size(); ++s) {
                if (Reach(boxes[s], p) + (hasNext ? Reach(boxes[s], q) : 0.0) >= best) continue;
                const Walker walk = WalkerOf(c, s);
                const Entry e =
                    Snapped(path, s, ShortcutAt(path.segments[s], p, q, walk, &bisector), walk);
                const double v = cost(e.point);
                if (v < best - kSaving) best = v, chosen = e;
            }
            entry_[c] = chosen;
            Mark(c);
        }
    }

    // --- Every order, for a handful of contours ---------------------------------------------
    double TourLength() const {
        double sum = 0;
        for (std::size_t k = 0; k < n_; ++k) sum += Travel(Before(k), EntryOf(tour_[k]));
        return sum;
    }

    void Exact() {
        struct Way {
            std::size_t contour;
            std::size_t segment;  // closed: the vertex it starts at
            bool reversed;        // open
            Point in, out;
        };
        std::vector<Way> ways;
        std::vector<std::size_t> children(n_, 0);
        for (std::size_t c = 0; c < n_; ++c) {
            const Path& p = contours_[c];
            if (Open(c)) {
                ways.push_back({c, 0, false, p.segments.front().start, p.segments.back().end});
                ways.push_back({c, 0, true, p.segments.back().end, p.segments.front().start});
            } else {
                for (std::size_t k = 0; k < p.segments.size() && ways.size() <= kExactWays; ++k)
                    ways.push_back({c, k, false, p.segments[k].start, p.segments[k].start});
            }
            if (parent_[c] != kNoContour) children[parent_[c]] |= std::size_t{1} << c;
        }
        if (ways.size() > kExactWays) return;
        const std::size_t sets = std::size_t{1} << n_, w = ways.size();
        const double none = std::numeric_limits<double>::infinity();
        std::vector<double> best(sets * w, none);
        std::vector<std::size_t> from(sets * w, w);
        for (std::size_t k = 0; k < w; ++k)
            if (children[ways[k].contour] == 0)
                best[(std::size_t{1} << ways[k].contour) * w + k] = Travel(start_, ways[k].in);
        for (std::size_t set = 1; set < sets; ++set) {
            for (std::size_t k = 0; k < w; ++k) {
                const double here = best[set * w + k];
                if (here == none) continue;
                for (std::size_t m = 0; m < w; ++m) {
                    const std::size_t c = ways[m].contour, bit = std::size_t{1} << c;
                    if ((set & bit) || (children[c] & ~set)) continue;
                    const double there = here + Travel(ways[k].out, ways[m].in);
                    const std::size_t at = (set | bit) * w + m;
                    if (there < best[at]) best[at] = there, from[at] = k;
                }
            }
        }
        std::size_t last = w;
        double shortest = none;
        for (std::size_t k = 0; k < w; ++k)
            if (best[(sets - 1) * w + k] < shortest) shortest = best[(sets - 1) * w + k], last = k;
        if (last == w || shortest >= TourLength() - kSaving) return;
        std::vector<std::size_t> picked;
        for (std::size_t set = sets - 1, k = last; k != w;) {
            picked.push_back(k);
            const std::size_t previous = from[set * w + k];
            set &= ~(std::size_t{1} << ways[k].contour);
            k = previous;
        }
        std::reverse(picked.begin(), picked.end());
        tour_.clear();
        for (std::size_t k : picked) {
            const Way& way = ways[k];
            pos_[way.contour] = tour_.size();
            tour_.push_back(way.contour);
            if (Open(way.contour)) {
                reversed_[way.contour] = way.reversed;
                Mark(way.contour);
            } else {
                entry_[way.contour] = {way.segment, 0, way.in, 0};
                Mark(way.contour);
            }
        }
        SlideAll();
    }

    std::span<const Path> contours_;
    std::span<const std::size_t> parent_;
    Point start_;
    std::size_t n_;
    std::vector<std::size_t> tour_, pos_;
    std::vector<std::uint8_t> reversed_;
    std::vector<Entry> entry_;
    std::vector<Point> in_, out_;  // where each contour is entered and left
    std::vector<Box> boxes_;
    std::vector<Box> segmentBoxes_;          // every contour's segments' boxes, one after another
    std::vector<Figures> figures_;           // and their figures
    std::vector<std::size_t> segmentFirst_;  // contour -> its first segment's box
    Search search_;
    bool quick_ = false;           // travel by a square root (see QuickTravel)
    bool explicitBudget_ = false;  // the caller's budget bounds the kicks too
    std::size_t slots_ = kSlots;
    static constexpr std::size_t kNotListed = kNoContour;
    static constexpr std::size_t kBlockLists = 256;
    std::vector<std::size_t> listAt_;  // contour -> its list's number
    std::vector<std::unique_ptr<std::size_t[]>> blocks_;
    std::size_t lists_ = 0;
    std::optional<BoxTree> all_, points_;
    std::vector<std::size_t> owner_;
    std::vector<std::pair<double, std::size_t>> found_;
    std::size_t longestBlock_ = kLongestBlock;
    std::uint64_t budget_ = 0, spent_ = 0, taken_ = 0;
};

std::vector<Visit> Best(const std::vector<Path>& contours, const std::vector<std::size_t>& parent,
                        const OrderOptions& options) {
    const std::size_t n = contours.size();
    const bool second = n <= kScanContours;
    // Between kWideContours and kScanContours contours the second tour alone is planned, unless
    // the caller names a budget (which the mending may spend before it is done): it starts from
    // a shorter tour and kicks, and it came out shorter than the plain tour on every drawing
    // tried, while the plain one cost a quarter of the work.
    const bool plain = !second || n <= kWideContours || options.budget != 0;
    std::vector<Visit> tour;
    bool planned = false;
    auto keep = [&](std::vector<Visit>&& other) {
        if (!planned ||
            RapidLength(other, options.start) < RapidLength(tour, options.start) - kSaving)
            tour = std::move(other);
        planned = true;
    };
    if (plain) keep(Planner(contours, parent, options).Run());
    if (n <= kWideContours) keep(Planner(contours, parent, options, {true}).Run());
    if (!second) return tour;
    // Holes first can hold the moves in a poor tour: the tour planned without it, with each
    // outline then moved behind its holes, is often shorter.
    const bool holes =
        std::any_of(parent.begin(), parent.end(), [](std::size_t p) { return p != kNoContour; });
    const std::vector<std::size_t> none(holes ? n : 0, kNoContour);
    std::vector<Visit> scanned =
        Planner(contours, holes ? none : parent, options, {false, true, true}).Run();
    if (holes) scanned = Planner(contours, parent, options, {false, true, false}).Run(&scanned);
    keep(std::move(scanned));
    return tour;
}

}  // namespace

std::vector<Visit> OrderContours(const std::vector<Path>& contours,
                                 const std::vector<std::size_t>& parent,
                                 const OrderOptions& options) {
    std::vector<Path> cuttable;
    std::vector<std::size_t> index;
    // Empty contours cut nothing and have nowhere to be entered: they stay out of the tour.
    for (std::size_t c = 0; c < contours.size(); ++c)
        if (!contours[c].segments.empty()) index.push_back(c);
    if (index.size() == contours.size()) return Best(contours, parent, options);
    std::vector<std::size_t> newIndex(contours.size(), kNoContour), newParent;
    for (std::size_t k = 0; k < index.size(); ++k) newIndex[index[k]] = k;
    for (std::size_t c : index) {
        cuttable.push_back(contours[c]);
        const std::size_t up = parent[c];
        newParent.push_back(up == kNoContour ? kNoContour : newIndex[up]);
    }
    std::vector<Visit> tour = Best(cuttable, newParent, options);
    for (Visit& v : tour) v.contour = index[v.contour];
    return tour;
}

TouredStretch TourStretch(std::span<Path> contours, std::span<const std::size_t> parent,
                          const OrderOptions& options) {
    Search search;
    search.stretch = true;
    Planner planner(contours, parent, options, search);
    return planner.Turn(contours, planner.Run());
}

Path Turned(Path&& contour, const Visit& visit) {
    return TurnedAlong(std::move(contour), visit);
}

double RapidLength(const std::vector<Visit>& tour, Point start) {
    double sum = 0;
    Point at = start;
    for (const Visit& v : tour) sum += Distance(at, v.entry), at = v.exit;
    return sum;
}

}  // namespace orvalia::cam
