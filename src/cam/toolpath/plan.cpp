#include "cam/toolpath/plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <utility>

#include "cam/toolpath/containment.h"
#include "cam/toolpath/geometry.h"
#include "cam/toolpath/order.h"
#include "cam/toolpath/parallel.h"
#include "cam/toolpath/stretches.h"
#include "platform/failure.h"
#include "platform/freed_memory.h"
#include "platform/ordered_work.h"

namespace orvalia::cam {
namespace {

constexpr std::array<Choice<Order>, 2> kOrders{{
    {Order::File, "file", "Drawing order"},
    {Order::Shortest, "shortest", "Shortest travel, holes first"},
}};
constexpr std::array<Choice<Direction>, 3> kDirections{{
    {Direction::Keep, "keep", "As drawn"},
    {Direction::Climb, "climb", "Climb milling"},
    {Direction::Conventional, "conventional", "Conventional milling"},
}};

template <class Value, std::size_t N>
std::optional<Value> Parse(const std::array<Choice<Value>, N>& choices, std::string_view key) {
    for (const auto& c : choices)
        if (c.key == key) return c.value;
    return std::nullopt;
}

template <class Value, std::size_t N>
std::string_view Key(const std::array<Choice<Value>, N>& choices, Value value) {
    for (const auto& c : choices)
        if (c.value == value) return c.key;
    return {};
}

// The rapid travel of the paths in their order, and their cut length where asked for.
void Rapids(const std::vector<Path>& paths, Point start, double& rapid, double* cut) {
    Point at = start;
    for (const Path& p : paths) {
        if (p.segments.empty()) continue;
        rapid += Distance(at, p.segments.front().start);
        if (cut) *cut += Length(p);
        at = p.segments.back().end;
    }
}

}  // namespace

std::span<const Choice<Order>> OrderChoices() {
    return kOrders;
}
std::span<const Choice<Direction>> DirectionChoices() {
    return kDirections;
}
std::optional<Order> ParseOrder(std::string_view key) {
    return Parse(kOrders, key);
}
std::optional<Direction> ParseDirection(std::string_view key) {
    return Parse(kDirections, key);
}
std::string_view KeyOf(Order order) {
    return Key(kOrders, order);
}
std::string_view KeyOf(Direction direction) {
    return Key(kDirections, direction);
}

namespace {

void CheckStart(const PlanOptions& options) {
    if (!std::isfinite(options.start.x) || !std::isfinite(options.start.y))
        throw Failure("the start point must be a finite point");
}

// Threads for a large drawing's tour. Each stretch is also formatted for the writer on the
// thread that toured it (the writer's own threads only number and put the pieces), so the
// tour keeps its threads once the first stretch is handed on, with a few cores left for the
// putting and the numbering. Until then the writer has nothing to do and the reading is over:
// the tour may have the cores but one, on which the join's memory is given back. At most
// twelve, which tour a couple of dozen stretches in two rounds: 11 then 8 threads took three
// rounds, and the job some 15 ms longer.
constexpr std::size_t kTourThreads = 12;
constexpr std::size_t kThreadsBeside = 3;
constexpr std::size_t kFirstTourThreads = 12;
constexpr std::size_t kFirstThreadsBeside = 1;
// What a thread's heap starts with while a drawing is planned: about what a stretch's tour
// and text take (the first tours grew their fresh heaps some 70 times each, 4 ms longer).
constexpr std::size_t kPlanningHeapRoom = std::size_t{4} << 20;
// Stretches are prepared for the stage after (formatted) on their tour threads only when there
// are at least this many: with fewer, each one's text made on its one thread takes longer than
// the writer's threads (six) spread over it (two stretches of 5,000 contours: the job 6 ms
// longer).
constexpr std::size_t kFewestStretchesAhead = 6;

// What the report takes of a stretch, worked out on the thread that toured it: the rapid
// moves between its paths (from the second on), where it starts and ends, and its holes.
struct StretchFigures {
    std::vector<double> rapids;
    Point start, end;
    std::size_t holes = 0, holesBeforeOutline = 0;
    std::unique_ptr<RunSink::Run> run;  // its paths, prepared by the stage after
};

StretchFigures FiguresOf(const TouredStretch& toured, std::span<const std::size_t> parent,
                         std::size_t begin, std::size_t end) {
    StretchFigures figures;
    const std::size_t n = toured.paths.size();
    if (n == 0) return figures;  // every contour of a stretch has something to cut
    figures.start = toured.paths.front().segments.front().start;
    figures.end = toured.paths.back().segments.back().end;
    figures.rapids.reserve(n - 1);
    for (std::size_t k = 1; k < n; ++k) {
        figures.rapids.push_back(Distance(toured.paths[k - 1].segments.back().end,
                                          toured.paths[k].segments.front().start));
    }
    // A hole's outline is in its own stretch or a later one, cut after this one entirely.
    std::vector<std::uint8_t> cut(end - begin, 0);
    for (const Visit& v : toured.visits) {
        const std::size_t up = parent[v.contour];
        if (up != kNoContour) {
            ++figures.holes;
            if (up >= end || (up >= begin && !cut[up - begin])) ++figures.holesBeforeOutline;
        }
        cut[v.contour - begin] = 1;
    }
    return figures;
}

// Nests, orients and tours the joined contours, and hands them to `next` in the tour's order,
// each entered where the tour enters it: a writer behind can start on the first while the
// rest are turned; or a large drawing's of several stretches stretch by stretch to `runs`, if
// any, which prepares each on the thread that toured it. `meanwhile`, if any, runs while a large
// drawing's first stretches are toured.
void PlanJoined(std::vector<Path> contours, const PlanOptions& options, PlanReport& report,
                PathSink& next, const std::function<void()>& meanwhile = {},
                const Extents* extents = nullptr, RunSink* runs = nullptr) {
    std::vector<std::size_t> parent =
        ContainingContours(contours, contours.size() >= kSpatialContours, extents);
    report.nested = true;
    // A large drawing, laid out by place, is toured in stretches, each taking its contours from
    // where they are: the contour at place c is contours[from[c]].
    StretchLayout layout;
    if (contours.size() >= kSpatialContours) layout = PlanStretches(contours, parent);
    const std::vector<std::size_t>& first = layout.first;

    if (options.direction != Direction::Keep) {
        const std::vector<std::size_t> depth = NestingDepths(parent);
        // Each contour turned on its own, on several threads for a large drawing.
        ForBlocks(contours.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t c = begin; c < end; ++c) {
                Path& contour = Placed(contours, layout.from, c);
                if (!contour.closed) continue;
                const double area = SignedArea(contour);
                if (area == 0) continue;
                // Outlines (even depth) clockwise for climb milling, holes counter-clockwise.
                const bool outline = depth[c] % 2 == 0;
                const bool wantClockwise = outline == (options.direction == Direction::Climb);
                if ((area < 0) != wantClockwise) Reverse(contour);
            }
        });
    }

    Point at = options.start;
    const OrderOptions order{options.start, options.budget};
    if (first.empty()) {
        if (meanwhile) meanwhile();
        std::vector<std::uint8_t> cut(contours.size(), 0);
        for (const Visit& v : OrderContours(contours, parent, order)) {
            Path path = Turned(std::move(contours[v.contour]), v);
            const std::size_t up = parent[v.contour];
            if (up != kNoContour) {
                ++report.holes;
                if (!cut[up]) ++report.holesBeforeOutline;
            }
            cut[v.contour] = 1;
            ++report.contours;
            if (!path.segments.empty()) {
                report.rapidLength += Distance(at, path.segments.front().start);
                report.cutLength += Length(path);
                at = path.segments.back().end;
            }
            next.Add(std::move(path));
        }
        return;
    }
    const TourThreads threads =
        options.threads != 0
            ? TourThreads(options.threads)
            : TourThreads(OrderedWork<int>::ThreadsBeside(kFirstThreadsBeside, kFirstTourThreads),
                          OrderedWork<int>::ThreadsBeside(kThreadsBeside, kTourThreads));
    // The stretches' contours are turned, measured and prepared on their threads; here their
    // figures are only added up, in the tour's order (sums of doubles depend on their order).
    const std::size_t stretches = first.size() - 1;
    RunSink* const ahead = stretches >= kFewestStretchesAhead ? runs : nullptr;
    std::vector<StretchFigures> ready(stretches);
    // Each stretch's run is handed on before it is prepared, and prepared after on its thread:
    // the stage after takes its first parts while the last are made.
    std::vector<std::function<void()>> prepare(ahead ? stretches : 0);
    std::size_t taken = 0;
    TourStretches(
        contours, parent, first, order, threads,
        [&](TouredStretch&& toured) {
            StretchFigures& figures = ready[taken++];
            const std::size_t n = toured.lengths.size();
            report.contours += n;
            report.holes += figures.holes;
            report.holesBeforeOutline += figures.holesBeforeOutline;
            if (n == 0) return;
            report.rapidLength += Distance(at, figures.start);
            for (const double rapid : figures.rapids) report.rapidLength += rapid;
            for (const double length : toured.lengths) report.cutLength += length;
            at = figures.end;
            if (ahead) {
                ahead->Add(std::move(figures.run));
            } else {
                for (Path& path : toured.paths) next.Add(std::move(path));
            }
            figures = {};
        },
        meanwhile,
        [&](std::size_t k, TouredStretch& toured) {
            StretchFigures figures = FiguresOf(toured, parent, first[k], first[k + 1]);
            if (ahead) {
                RunSink::Later later = ahead->PrepareLater(std::move(toured.paths));
                figures.run = std::move(later.run);
                prepare[k] = std::move(later.prepare);
            }
            ready[k] = std::move(figures);
        },
        layout.from,
        ahead ? std::function<void(std::size_t)>([&](std::size_t k) { prepare[k](); })
              : std::function<void(std::size_t)>());
}

class Collect final : public PathSink {
  public:
    explicit Collect(std::vector<Path>& paths) : paths_(paths) {}
    void Add(Path&& path) override { paths_.push_back(std::move(path)); }

  private:
    std::vector<Path>& paths_;
};

}  // namespace

Plan PlanPaths(std::vector<Path> paths, const PlanOptions& options) {
    CheckStart(options);
    Plan plan;
    PlanReport& report = plan.report;
    double unplannedCut = 0;
    const bool file = options.order == Order::File;
    // The shortest order measures its cuts once planned.
    Rapids(paths, options.start, report.rapidLengthUnplanned, file ? &unplannedCut : nullptr);
    if (file) {
        plan.paths = std::move(paths);
        report.contours = plan.paths.size();
        report.cutLength = unplannedCut;
        report.rapidLength = report.rapidLengthUnplanned;
        return plan;
    }
    std::vector<Path> contours =
        JoinPaths(std::move(paths), {options.joinTolerance, options.joinPerLayer, true});
    plan.paths.reserve(contours.size());
    Collect collect(plan.paths);
    PlanJoined(std::move(contours), options, report, collect);
    return plan;
}

void PlanningSink::Add(Path&& path) {
    // The shortest order's travel as drawn is measured by the join, beside its own work: here
    // the pieces come on the thread that sets the reading's pace.
    if (options_.order == Order::Shortest) {
        joiner_.Add(std::move(path));
        return;
    }
    if (path.segments.empty()) return;
    if (!started_) at_ = options_.start, started_ = true;
    report_.rapidLength += Distance(at_, path.segments.front().start);
    at_ = path.segments.back().end;
    if (measure_) report_.cutLength += Length(path);
    ++report_.contours;
    next_.Add(std::move(path));
}

PlanningSink::Measure PlanningSink::LeaveCutLength() {
    measure_ = false;
    return [](const Path& path) { return Length(path); };
}

void PlanningSink::Finish() {
    if (options_.order == Order::File) {
        report_.rapidLengthUnplanned = report_.rapidLength;
        return;
    }
    CheckStart(options_);
    // The join's and the tour's threads take a few megabytes each.
    const RoomyHeaps roomy(kPlanningHeapRoom);
    Extents extents;
    Joiner::Travel unplanned{options_.start};
    std::vector<Path> contours = joiner_.Finish(&extents, &unplanned);
    report_ = {};
    report_.rapidLengthUnplanned = unplanned.length;
    // What the join leaves behind is given back while the tour is planned.
    PlanJoined(
        std::move(contours), options_, report_, next_, [this] { joiner_.Release(); },
        extents.boxes.empty() ? nullptr : &extents, runs_);
}

}  // namespace orvalia::cam
