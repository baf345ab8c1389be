#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvalia::cam {

// A point of the flattened drawing: world XY in millimetres.
struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// One piece of a flat path: a straight line, or a circular arc about `centre` from `start` to
// `end`, counter-clockwise (G03) when `ccw`. An arc never ends where it starts: a full circle is
// two half arcs, so that no reader of the path has to guess between nothing and a full turn.
struct Segment {
    enum class Kind : std::uint8_t { Line, Arc };
    // The two flags side by side, ahead of the points: a segment takes 56 bytes, not 64 (a
    // large drawing's paths hold millions of them).
    Kind kind = Kind::Line;
    bool ccw = true;  // arcs only
    Point start, end;
    Point centre;  // arcs only

    static Segment MakeLine(Point a, Point b) { return {Kind::Line, true, a, b, {}}; }
    static Segment MakeArc(Point a, Point b, Point c, bool ccw) {
        return {Kind::Arc, ccw, a, b, c};
    }
};

// A chain of segments, each starting where the one before it ended: what one entity (or one
// joined contour) cuts without lifting the tool. The flattening stage hands these on in drawing
// order; the planning stage joins, reorders and reverses them; the machine stage writes them.
struct Path {
    std::vector<Segment> segments;
    std::string layer;
    bool closed = false;  // the last segment ends where the first starts
};

// Where a stage hands its paths, one at a time, so that a drawing of many block copies streams
// into the program instead of being held whole.
class PathSink {
  public:
    virtual ~PathSink() = default;
    virtual void Add(Path&& path) = 0;
};

// A stage that does most of its work on a run of consecutive paths before the run's turn comes:
// `Prepare` on whichever thread made the run, as soon as it is made (any number at once, in any
// order); `Add` on one thread, the runs in their order, with the same result as the runs' paths
// added one by one. What a prepared run holds is the stage's own.
class RunSink {
  public:
    class Run {
      public:
        virtual ~Run() = default;
    };
    virtual ~RunSink() = default;
    virtual std::unique_ptr<Run> Prepare(std::vector<Path>&& paths) const = 0;
    virtual void Add(std::unique_ptr<Run>&& run) = 0;

    // A run that may go to Add before it is prepared: `prepare`, called once on the thread that
    // made the run, prepares it while Add already takes what is done, part by part, and waits
    // for the rest. Where a stage prepares a run whole only, it is prepared here at once.
    struct Later {
        std::unique_ptr<Run> run;
        std::function<void()> prepare;
    };
    virtual Later PrepareLater(std::vector<Path>&& paths) const {
        return {Prepare(std::move(paths)), [] {}};
    }
};

}  // namespace orvalia::cam
