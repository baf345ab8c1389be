#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "cam/model/path.h"

namespace orvalia::cam {

// Ends closer than this are one point: a thousandth of a millimetre, the resolution of the
// programs written (three decimals), so that no joint is visible in a program.
inline constexpr double kJoinTolerance = 0.001;

// From this many contours on they no longer fit in the caches of a desktop processor (a few
// megabytes of them), and the join may lay them out by place (JoinOptions::byPlace).
inline constexpr std::size_t kSpatialContours = 8'192;

struct JoinOptions {
    double tolerance = kJoinTolerance;
    bool perLayer = false;  // join only pieces of the same layer
    // From kSpatialContours on, the contours come in the order of a Hilbert curve through their
    // starts, each made where it comes: the stages after the join look contours up by place,
    // and neighbours in the plane are then neighbours in memory.
    bool byPlace = false;
    // At most this many threads for the join of a large drawing (0: a few): the contours are
    // the same for any number.
    unsigned threads = 0;
};

// Joins the open paths whose ends meet within the tolerance into contours, reversing pieces as
// needed; paths already closed pass as they are. Where three or more ends meet, a choice that
// closes a contour wins, then the longest run. Every piece lands in exactly one contour, and
// every segment starts exactly where the one before it ends. The contours come in the order of
// their first piece in the input (or by place, as JoinOptions::byPlace says). Fails (Failure)
// on a coordinate that is not finite.
std::vector<Path> JoinPaths(std::vector<Path> pieces, const JoinOptions& options = {});

// The same join for pieces that come one by one: each piece's ends are matched to the points
// met so far as it is added, so that a stage fed while a drawing is read does that part of the
// work meanwhile. Finish gives what JoinPaths gives for the pieces in the order added, and
// fails as it fails (a bad tolerance, then a coordinate that is not finite); call it once,
// after the last Add. What the pieces leave behind is given back by Release (or when the joiner
// ends), so that a caller in a hurry can do that while it waits for something else.
struct Extents;

class Joiner {
  public:
    explicit Joiner(const JoinOptions& options = {});
    Joiner(const Joiner&) = delete;
    Joiner& operator=(const Joiner&) = delete;
    ~Joiner();
    void Add(Path&& piece);
    // The rapid travel through the pieces as added, for Finish to work out beside the join:
    // from `from` to the first piece's start, then from each piece's end to the next one's
    // start (empty pieces skipped), added up in that order.
    struct Travel {
        Point from;
        double length = 0;
    };
    // With `extents`, the contours' extents too (ContainingContours), worked out as the
    // contours are made where they are laid out by place, else left empty; with `travel`, its
    // length.
    std::vector<Path> Finish(Extents* extents = nullptr, Travel* travel = nullptr);
    void Release();

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<State> spent_;  // after Finish, until Release
};

}  // namespace orvalia::cam
