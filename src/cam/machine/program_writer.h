#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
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

// The text of a run of paths made apart from the program (on another thread), with what the
// writer needs to put it into its program as if it had written the paths itself: the additions
// to the figures in the order it makes them (sums of doubles depend on their order), without
// each path's first rapid move, whose length depends on where the path before it ended.
struct ProgramPiece {
    BlockText text;
    std::vector<double> cutLengths, rapidLengths, seconds;
    struct Mark {
        Point start, end;
        std::size_t cutLengths, rapidLengths, seconds;  // where its additions end
    };
    std::vector<Mark> paths;     // those with something to cut, complete
    std::exception_ptr failure;  // of the path after them, which the text ends in
    std::vector<Path> rest;      // too long for a piece: written by the writer itself, after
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
    // The paths as a piece of this writer's program, made apart from it: safe on other threads
    // while it writes. Its text stays within about `room` bytes, paths beyond moved out of
    // `paths` as its rest; the others stay, for the caller to free (on the thread it likes).
    // Only for a writer with its own machine.
    ProgramPiece Format(std::vector<Path>&& paths, std::size_t room = kPieceRoom) const;
    // A piece into the program: the same blocks and figures as Add of its paths, and the same
    // first failure, in its place.
    void Add(ProgramPiece&& piece);

    // The block numbers of pieces, given beside the program (so that Add only writes them):
    // each piece starts from the number the one before it ends at, the first from NextNumber.
    // Whether the profile numbers its blocks.
    bool Numbered() const { return profile_.blockNumbers; }
    // The number the next piece starts from (after the program's beginning where it has not
    // begun yet); none where it cannot be told (the beginning fails).
    std::optional<std::int64_t> NextNumber() const;
    // The number after a piece numbered from `start`; none where the writer writes blocks of
    // its own after the piece (its rest), which only it can count.
    std::optional<std::int64_t> NumberAfter(const ProgramPiece& piece, std::int64_t start) const;
    // The piece's blocks numbered and checked from `start` on (safe on other threads): Add takes
    // them as they are where its program is at that number, and numbers them itself elsewhere.
    // Without numbers they are only checked, whatever the start.
    void Number(ProgramPiece& piece, std::int64_t start, TextBuffer&& room = {}) const {
        GcodeMachine::Number(profile_, piece.text, start, std::move(room));
    }
    // A piece's text stays below this (its paths' passes and chords make it longer than their
    // segments tell), so that the pieces in flight hold a few megabytes at most.
    static constexpr std::size_t kPieceRoom = 2 << 20;
    // The end of the program; the caller commits the sink. Without a single cut, a Failure
    // "nothing to cut": no program may stand where a machine would run it.
    void Finish();

    const ProgramFigures& Figures() const { return figures_; }
    // How many times each path is cut (a mill's passes down to the depth).
    int Passes() const;

    // A segment's length in XY, and an arc's radius.
    struct Measure {
        double length;
        double radius;
    };

  private:
    // A writer of pieces: blocks into `piece`, figures into its lists.
    ProgramWriter(const Profile& profile, ProgramPiece& piece, std::size_t room);

    void Write(const Path& path);  // Add's, the path left as it is
    void Begin();
    void Cut(const Path& path);
    void CutArc(const Segment& arc, const Measure* measure);  // no measure without a feed
    void Chords(const Segment& arc, double tolerance);
    void RapidXY(Point to);
    void RapidZ(double z);
    void FeedXY(Point to, double length);
    void FeedDown(double z);
    double RapidSeconds(double distance) const { return distance / profile_.rapidFeed * 60; }
    void AddSeconds(double seconds);

    Profile profile_;
    std::unique_ptr<GcodeMachine> own_;
    Machine& machine_;
    ProgramFigures figures_;
    bool begun_ = false;
    Point position_;
    double z_ = 0;
    double seconds_ = 0;
    std::vector<Measure> measures_;  // of the path being cut
    ProgramPiece* piece_ = nullptr;  // a writer of pieces
    bool first_rapid_ = false;       // the path's first rapid is the piece's reader's to add
};

}  // namespace orvalia::cam
