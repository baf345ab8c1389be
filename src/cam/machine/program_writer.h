#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cam/machine/gcode_machine.h"
#include "cam/machine/machine.h"
#include "cam/machine/profile.h"
#include "cam/model/path.h"
#include "platform/program_sink.h"

namespace orvalia::cam {

// LinuxCNC's interpreter refuses an arc whose radius, measured from the written points, is below
// 0.00005 in (0.00127 mm); grbl takes a radius of 0 silently. An arc below this radius is cut as
// chords instead, with room left for the rounding of the written points.
inline constexpr double kSmallestArcRadius = 0.002;  // mm
// The chords of such an arc stay this close to it: half the 0.001 mm a program is held to.
inline constexpr double kTinyArcChordError = 0.0005;  // mm

// What a written program amounts to, for the reports.
struct ProgramFigures {
    std::int64_t paths = 0;  // paths with something to cut
    // mm in XY, every path once (passes not counted); measured with the run time, only with a
    // feed (the toolpath's report tells the cut length whatever the profile).
    std::optional<double> cutLength;
    double rapidLength = 0;         // mm in XY from the start point through every path's start
    std::int64_t blocks = 0;        // lines of the program, comments included
    std::optional<double> runTime;  // s, from the feeds; none without a feed
};

// The machine stage: takes the ordered paths and makes the canonical calls that cut them on the
// profile's kind of machine (safe Z, passes, plunges, tool on and off), which a GcodeMachine turns
// into the program's text. Check ProfileError first: a profile with a problem is a Failure here.
class ProgramWriter final : public PathSink {
  public:
    ProgramWriter(const Profile& profile, ProgramSink& sink);
    // The same calls into any machine (the recording one for the tests).
    ProgramWriter(const Profile& profile, Machine& machine);

    // Where the machine stands before the first rapid move (the origin unless said).
    void SetStart(Point start) { position_ = start; }
    // A rapid move to the path's start, then its cuts.
    void Add(Path&& path) override;
    // The same, with the points of its arcs worked out ahead by Forecast.
    void Add(Path&& path, std::span<const ArcForecast> forecasts);
    // The written points of the arcs of the path's first pass, worked out ahead and appended to
    // `out`; safe on another thread while this writer writes. Nothing for a machine not its own.
    void Forecast(const Path& path, std::vector<ArcForecast>& out) const;
    // The end of the program; the caller commits the sink. Without a single cut, a Failure
    // "nothing to cut": no program may stand where a machine would run it.
    void Finish();

    const ProgramFigures& Figures() const { return figures_; }

    // A segment's length in XY, and an arc's radius.
    struct Measure {
        double length;
        double radius;
    };

  private:
    void Begin();
    void Cut(const Path& path);
    void CutArc(const Segment& arc, const Measure* measure);  // no measure without a feed
    void Chords(const Segment& arc, double tolerance);
    void RapidXY(Point to);
    void RapidZ(double z);
    void FeedXY(Point to, double length);
    void FeedDown(double z);

    Profile profile_;
    std::unique_ptr<GcodeMachine> own_;
    Machine& machine_;
    ProgramFigures figures_;
    bool begun_ = false;
    Point position_;
    double z_ = 0;
    double seconds_ = 0;
    std::vector<Measure> measures_;  // of the path being cut
};

}  // namespace orvalia::cam
