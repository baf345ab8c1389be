#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cam/model/path.h"
#include "cam/toolpath/join.h"

namespace orvalia::cam {

// How the paths are put in order: as the drawing has them (neither joined nor reordered), or
// joined into contours and toured with the shortest rapid travel found, holes first.
enum class Order : std::uint8_t { File, Shortest };
// The sense of closed contours: as drawn, or outlines and holes in opposite senses for climb
// milling (outline clockwise, holes counter-clockwise, with a right-hand spindle cutting on
// the contour) or for conventional milling (the other way round).
enum class Direction : std::uint8_t { Keep, Climb, Conventional };

// The choices as the batch command's flags and the window's menu name them.
template <class Value>
struct Choice {
    Value value;
    std::string_view key;    // the flag's word: "file", "climb", ...
    std::string_view label;  // for a menu
};
std::span<const Choice<Order>> OrderChoices();
std::span<const Choice<Direction>> DirectionChoices();
std::optional<Order> ParseOrder(std::string_view key);
std::optional<Direction> ParseDirection(std::string_view key);
std::string_view KeyOf(Order order);
std::string_view KeyOf(Direction direction);

struct PlanOptions {
    Order order = Order::File;
    double joinTolerance = kJoinTolerance;
    bool joinPerLayer = false;
    Point start;  // the machine origin unless told otherwise
    Direction direction = Direction::Keep;
    std::uint64_t budget = 0;  // work for the improving moves; 0: sized by the contour count
    // Threads a large drawing's planning may use; 0: as many as the machine has to spare, 1:
    // the calling thread alone. The plan is the same whatever the count.
    std::size_t threads = 0;
};

struct PlanReport {
    std::size_t contours = 0;
    bool nested = false;                 // holes were looked for (the shortest order only)
    std::size_t holes = 0;               // contours inside a closed contour
    std::size_t holesBeforeOutline = 0;  // of those, cut before the contour around them
    double cutLength = 0;                // mm
    double rapidLength = 0;              // mm, from the start, without a return to it
    double rapidLengthUnplanned = 0;     // the same for the paths in drawing order
};

struct Plan {
    std::vector<Path> paths;
    PlanReport report;
};

// Joins, nests, orients and orders the paths as the options say. With Order::File the paths
// stay as they are and only the report is made. Fails (Failure) on coordinates that are not
// finite numbers or a tolerance that is not one.
Plan PlanPaths(std::vector<Path> paths, const PlanOptions& options);

// Collects what a stage streams, joining it as it comes, and when the drawing is complete plans
// it and hands the planned paths on. With Order::File it passes every path straight on, holding
// nothing, and reports the rapid travel and the cut length only.
class PlanningSink final : public PathSink {
  public:
    PlanningSink(const PlanOptions& options, PathSink& next)
        : options_(options),
          next_(next),
          joiner_({options.joinTolerance, options.joinPerLayer, true}) {}
    void Add(Path&& path) override;
    // Plans what was collected and hands it on; call once, after the last path.
    void Finish();
    const PlanReport& Report() const { return report_; }
    // The drawing order's cut length is left to the stage after, which adds up the returned
    // measure of the paths in the same order (on threads of its own): it stays 0 here.
    using Measure = double (*)(const Path&);
    Measure LeaveCutLength();
    // The shortest order's stretches of a large drawing (of several of them) go to `runs`
    // instead of the next stage, each prepared on the thread that toured it; `runs` must lead
    // to the same place.
    void HandRunsTo(RunSink& runs) { runs_ = &runs; }

  private:
    PlanOptions options_;
    PathSink& next_;
    RunSink* runs_ = nullptr;
    Joiner joiner_;  // the shortest order's: paths are joined as they come
    PlanReport report_;
    Point at_;
    bool started_ = false;
    bool measure_ = true;
};

}  // namespace orvalia::cam
