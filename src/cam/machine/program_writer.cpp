#include "cam/machine/program_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "platform/failure.h"

namespace orvalia::cam {

namespace {

// A depth is reached in whole passes; this much below a whole number of steps is rounding, not
// another pass (a 1.5 mm depth in 0.5 mm steps is three passes).
constexpr double kPassSlack = 1e-9;

double Distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The angle an arc turns through, in (0, 2π).
double Sweep(const Segment& arc) {
    const double a0 = std::atan2(arc.start.y - arc.centre.y, arc.start.x - arc.centre.x);
    const double a1 = std::atan2(arc.end.y - arc.centre.y, arc.end.x - arc.centre.x);
    double sweep = arc.ccw ? a1 - a0 : a0 - a1;
    while (sweep <= 0) sweep += 2 * std::numbers::pi;
    while (sweep > 2 * std::numbers::pi) sweep -= 2 * std::numbers::pi;
    return sweep;
}

// Whether the arc's radius, Distance(centre, start), lies below kSmallestArcRadius. The plain
// square root differs from std::hypot by a few units in the last place at most, so only where
// it lies that close to the limit does hypot decide; elsewhere it is spared.
bool BelowSmallestRadius(const Segment& arc) {
    const double dx = arc.start.x - arc.centre.x, dy = arc.start.y - arc.centre.y;
    if (std::sqrt(dx * dx + dy * dy) > kSmallestArcRadius * (1 + 1e-9)) return false;
    return Distance(arc.centre, arc.start) < kSmallestArcRadius;
}

ProgramWriter::Measure MeasureOf(const Segment& segment) {
    if (segment.kind == Segment::Kind::Line) return {Distance(segment.start, segment.end), 0};
    const double radius = Distance(segment.centre, segment.start);
    return {radius * Sweep(segment), radius};
}

}  // namespace

ProgramWriter::ProgramWriter(const Profile& profile, ProgramSink& sink)
    : profile_(profile), own_(std::make_unique<GcodeMachine>(profile_, sink)), machine_(*own_) {
    const std::string problem = ProfileError(profile_);
    if (!problem.empty()) throw Failure(problem);
}

ProgramWriter::ProgramWriter(const Profile& profile, Machine& machine)
    : profile_(profile), machine_(machine) {
    const std::string problem = ProfileError(profile_);
    if (!problem.empty()) throw Failure(problem);
}

ProgramWriter::ProgramWriter(const Profile& profile, ProgramPiece& piece, std::size_t room)
    : profile_(profile),
      own_(std::make_unique<GcodeMachine>(profile_, piece.text, room)),
      machine_(*own_),
      begun_(true),
      // Every path but the first begins where the one before ended its last pass.
      z_(profile.kind == MachineKind::Mill ? SafeZOf(profile) : 0),
      piece_(&piece) {}

void ProgramWriter::AddSeconds(double seconds) {
    if (piece_) {
        piece_->seconds.push_back(seconds);
    } else {
        seconds_ += seconds;
    }
}

void ProgramWriter::RapidXY(Point to) {
    if (first_rapid_) {
        first_rapid_ = false;
    } else {
        const double distance = Distance(position_, to);
        if (piece_) {
            piece_->rapidLengths.push_back(distance);
        } else {
            figures_.rapidLength += distance;
        }
        AddSeconds(RapidSeconds(distance));
    }
    machine_.Traverse(to);
    position_ = to;
}

void ProgramWriter::RapidZ(double z) {
    AddSeconds(std::fabs(z - z_) / profile_.rapidFeed * 60);
    machine_.TraverseZ(z);
    z_ = z;
}

void ProgramWriter::FeedXY(Point to, double length) {
    if (profile_.cut.feed) AddSeconds(length / *profile_.cut.feed * 60);
    machine_.Feed(to);
    position_ = to;
}

void ProgramWriter::FeedDown(double z) {
    machine_.SetFeedRate(PlungeFeedOf(profile_));
    AddSeconds(std::fabs(z - z_) / PlungeFeedOf(profile_) * 60);
    machine_.FeedZ(z);
    z_ = z;
}

void ProgramWriter::Begin() {
    begun_ = true;
    machine_.BeginProgram();
    if (profile_.kind == MachineKind::Mill) {
        RapidZ(SafeZOf(profile_));
        machine_.ToolOn(SpindleOf(profile_));
    }
}

void ProgramWriter::Chords(const Segment& arc, double tolerance) {
    // Chords whose sagitta r (1 - cos(step / 2)) stays within the tolerance; at most a quarter
    // turn each, so that a coarse tolerance still follows the arc's side.
    const double radius = Distance(arc.centre, arc.start);
    const double sweep = Sweep(arc);
    const double ratio = std::max(-1.0, 1 - tolerance / radius);
    const double step = std::min(std::numbers::pi / 2, 2 * std::acos(ratio));
    const auto pieces = static_cast<int>(std::ceil(sweep / step));
    const double a0 = std::atan2(arc.start.y - arc.centre.y, arc.start.x - arc.centre.x);
    const double turn = (arc.ccw ? sweep : -sweep) / pieces;
    Point from = arc.start;
    for (int i = 1; i <= pieces; ++i) {
        const double a = a0 + turn * i;
        const Point to = i == pieces ? arc.end
                                     : Point{arc.centre.x + radius * std::cos(a),
                                             arc.centre.y + radius * std::sin(a)};
        FeedXY(to, profile_.cut.feed ? Distance(from, to) : 0);
        from = to;
    }
}

void ProgramWriter::CutArc(const Segment& arc, const Measure* measure) {
    if (measure ? measure->radius < kSmallestArcRadius : BelowSmallestRadius(arc)) {
        Chords(arc, kTinyArcChordError);
    } else if (profile_.arcs == ArcStyle::Segments) {
        Chords(arc, profile_.arcTolerance);
    } else {
        if (measure) AddSeconds(measure->length / *profile_.cut.feed * 60);
        machine_.ArcFeed(arc.end, arc.centre, arc.ccw);
        position_ = arc.end;
    }
}

void ProgramWriter::Cut(const Path& path) {
    if (profile_.cut.feed) machine_.SetFeedRate(*profile_.cut.feed);
    // Measured (in Add) only for the run time, which needs a feed.
    const Measure* measures = profile_.cut.feed ? measures_.data() : nullptr;
    for (std::size_t i = 0; i < path.segments.size(); ++i) {
        const Segment& segment = path.segments[i];
        if (segment.kind == Segment::Kind::Arc) {
            CutArc(segment, measures ? &measures[i] : nullptr);
        } else {
            FeedXY(segment.end, measures ? measures[i].length : 0);
        }
    }
}

void ProgramWriter::Add(Path&& path) {
    Write(path);
}

void ProgramWriter::Write(const Path& path) {
    if (path.segments.empty()) return;
    if (!begun_) Begin();
    ++figures_.paths;
    // Measured once for the figures and every pass's time; without a feed there is no time to
    // tell, and the lengths (a hypot and two atan2 an arc) are not worth their cost.
    if (profile_.cut.feed) {
        measures_.clear();
        if (piece_) {
            for (const Segment& segment : path.segments) {
                measures_.push_back(MeasureOf(segment));
                piece_->cutLengths.push_back(measures_.back().length);
            }
        } else {
            double& length = figures_.cutLength.emplace(figures_.cutLength.value_or(0));
            for (const Segment& segment : path.segments) {
                measures_.push_back(MeasureOf(segment));
                length += measures_.back().length;
            }
        }
    }
    first_rapid_ = piece_ != nullptr;
    if (!path.layer.empty() && profile_.comments != CommentStyle::None) {
        machine_.Comment("layer " + path.layer);
    }
    const Point start = path.segments.front().start;

    switch (profile_.kind) {
        case MachineKind::Plain:
            RapidXY(start);
            Cut(path);
            break;
        case MachineKind::Laser:
        case MachineKind::Plasma:
            RapidXY(start);
            machine_.ToolOn(*profile_.cut.power);
            if (PierceOf(profile_) > 0) {
                machine_.Dwell(PierceOf(profile_));
                AddSeconds(PierceOf(profile_));
            }
            Cut(path);
            machine_.ToolOff();
            break;
        case MachineKind::Mill: {
            const double depth = *profile_.cut.depth;
            const double step = StepDownOf(profile_);
            const int passes = Passes();
            for (int pass = 1; pass <= passes; ++pass) {
                // A closed path ends where it starts: the next pass goes straight down.
                if (pass == 1 || !path.closed) {
                    if (pass > 1) RapidZ(SafeZOf(profile_));
                    RapidXY(start);
                }
                FeedDown(-std::min(depth, step * pass));
                Cut(path);
            }
            RapidZ(SafeZOf(profile_));
            break;
        }
    }
}

ProgramPiece ProgramWriter::Format(std::vector<Path>&& paths, std::size_t room) const {
    ProgramPiece piece;
    // Room for the text the paths' segments make on every pass (some 40 to 60 bytes a block,
    // and pages not written to cost nothing), so that it is seldom moved as it grows.
    constexpr std::size_t kBlockBytes = 64;
    std::size_t segments = 0;
    for (const Path& path : paths) segments += path.segments.size() + 2;
    // Beyond the room, the room of the block that would cross it, so that the text is not
    // moved just before that block finds it full.
    constexpr std::size_t kLastBlock = 4096;
    piece.text.text.reserve(
        std::min(room, segments * static_cast<std::size_t>(Passes()) * kBlockBytes) + kLastBlock);
    ProgramWriter writer(profile_, piece, room);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const Path& path = paths[k];
        if (path.segments.empty()) continue;
        const std::size_t text = piece.text.text.size(), blocks = piece.text.blocks.size();
        const std::int64_t count = piece.text.count;
        const ProgramPiece::Mark mark{path.segments.front().start, path.segments.back().end,
                                      piece.cutLengths.size(), piece.rapidLengths.size(),
                                      piece.seconds.size()};
        try {
            writer.Write(path);
        } catch (const GcodeMachine::Full&) {
            // This path and the rest are the program's own to write: taken back to the mark.
            piece.text.text.Truncate(text);
            piece.text.blocks.resize(blocks);
            piece.text.count = count;
            piece.cutLengths.resize(mark.cutLengths);
            piece.rapidLengths.resize(mark.rapidLengths);
            piece.seconds.resize(mark.seconds);
            piece.rest.reserve(paths.size() - k);
            for (std::size_t r = k; r < paths.size(); ++r)
                piece.rest.push_back(std::move(paths[r]));
            break;
        } catch (...) {
            writer.own_->Interrupted();
            piece.failure = std::current_exception();
            break;
        }
        piece.paths.push_back({mark.start, mark.end, piece.cutLengths.size(),
                               piece.rapidLengths.size(), piece.seconds.size()});
    }
    return piece;
}

void ProgramWriter::Add(ProgramPiece&& piece) {
    if (!own_) throw Failure("a piece of a program is written by a writer of its own machine");
    if (!begun_ && (!piece.paths.empty() || piece.failure)) Begin();
    own_->Put(piece.text);
    std::size_t cut = 0, rapid = 0, seconds = 0;
    for (const ProgramPiece::Mark& path : piece.paths) {
        ++figures_.paths;
        if (profile_.cut.feed) {
            double& length = figures_.cutLength.emplace(figures_.cutLength.value_or(0));
            for (; cut < path.cutLengths; ++cut) length += piece.cutLengths[cut];
        }
        const double distance = Distance(position_, path.start);
        figures_.rapidLength += distance;
        seconds_ += RapidSeconds(distance);
        for (; rapid < path.rapidLengths; ++rapid)
            figures_.rapidLength += piece.rapidLengths[rapid];
        for (; seconds < path.seconds; ++seconds) seconds_ += piece.seconds[seconds];
        position_ = path.end;
    }
    if (piece.failure) std::rethrow_exception(piece.failure);
    for (Path& path : piece.rest) Add(std::move(path));
}

std::optional<std::int64_t> ProgramWriter::NextNumber() const {
    if (!own_ || !profile_.blockNumbers) return std::nullopt;
    if (begun_) return own_->NextNumber();
    // The beginning made apart, only to count its numbers.
    ProgramPiece begin;
    try {
        ProgramWriter writer(profile_, begin, SIZE_MAX);
        writer.Begin();
    } catch (...) {
        return std::nullopt;
    }
    return NumberAfter(begin, own_->NextNumber());
}

std::optional<std::int64_t> ProgramWriter::NumberAfter(const ProgramPiece& piece,
                                                       std::int64_t start) const {
    if (!piece.rest.empty()) return std::nullopt;
    std::int64_t numbers = 0;
    for (const BlockText::Block& block : piece.text.blocks)
        numbers += block.kind == BlockText::Kind::Numbered;
    std::int64_t next = 0;
    if (__builtin_mul_overflow(numbers, profile_.blockStep, &next) ||
        __builtin_add_overflow(next, start, &next)) {
        return std::nullopt;
    }
    return next;
}

int ProgramWriter::Passes() const {
    if (profile_.kind != MachineKind::Mill) return 1;
    // ProfileError has held them to kMostPasses.
    return static_cast<int>(
        std::max(1.0, std::ceil(*profile_.cut.depth / StepDownOf(profile_) - kPassSlack)));
}

void ProgramWriter::Finish() {
    if (figures_.paths == 0) throw Failure("nothing to cut");
    if (profile_.kind == MachineKind::Mill) machine_.ToolOff();
    machine_.EndProgram();
    if (own_) figures_.blocks = own_->Blocks();
    if (profile_.cut.feed) {
        figures_.runTime = seconds_;
        if (!figures_.cutLength) figures_.cutLength = 0;
    }
}

}  // namespace orvalia::cam
