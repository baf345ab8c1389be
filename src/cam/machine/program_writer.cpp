#include "cam/machine/program_writer.h"

#include <algorithm>
#include <cmath>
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

void ProgramWriter::RapidXY(Point to) {
    const double distance = Distance(position_, to);
    figures_.rapidLength += distance;
    seconds_ += distance / profile_.rapidFeed * 60;
    machine_.Traverse(to);
    position_ = to;
}

void ProgramWriter::RapidZ(double z) {
    seconds_ += std::fabs(z - z_) / profile_.rapidFeed * 60;
    machine_.TraverseZ(z);
    z_ = z;
}

void ProgramWriter::FeedXY(Point to, double length) {
    if (profile_.cut.feed) seconds_ += length / *profile_.cut.feed * 60;
    machine_.Feed(to);
    position_ = to;
}

void ProgramWriter::FeedDown(double z) {
    machine_.SetFeedRate(PlungeFeedOf(profile_));
    seconds_ += std::fabs(z - z_) / PlungeFeedOf(profile_) * 60;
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
        if (measure) seconds_ += measure->length / *profile_.cut.feed * 60;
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
    if (path.segments.empty()) return;
    if (!begun_) Begin();
    ++figures_.paths;
    // Measured once for the figures and every pass's time; without a feed there is no time to
    // tell, and the lengths (a hypot and two atan2 an arc) are not worth their cost.
    if (profile_.cut.feed) {
        measures_.clear();
        double& length = figures_.cutLength.emplace(figures_.cutLength.value_or(0));
        for (const Segment& segment : path.segments) {
            measures_.push_back(MeasureOf(segment));
            length += measures_.back().length;
        }
    }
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
                seconds_ += PierceOf(profile_);
            }
            Cut(path);
            machine_.ToolOff();
            break;
        case MachineKind::Mill: {
            const double depth = *profile_.cut.depth;
            const double step = StepDownOf(profile_);
            const auto passes = std::max(1.0, std::ceil(depth / step - kPassSlack));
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

void ProgramWriter::Add(Path&& path, std::span<const ArcForecast> forecasts) {
    if (!own_) return Add(std::move(path));
    struct Forget {
        GcodeMachine& machine;
        ~Forget() { machine.Expect({}); }
    } forget{*own_};
    own_->Expect(forecasts);
    Add(std::move(path));
}

void ProgramWriter::Forecast(const Path& path, std::vector<ArcForecast>& out) const {
    if (!own_ || profile_.arcs == ArcStyle::Segments || path.segments.empty()) return;
    // As Add and Cut move the machine: a traverse to the start, then every segment's end.
    std::optional<Point> at = own_->WrittenAt(path.segments.front().start);
    for (const Segment& segment : path.segments) {
        if (!at) return;
        if (segment.kind == Segment::Kind::Line) {
            at = own_->WrittenAt(segment.end);
        } else if (BelowSmallestRadius(segment)) {
            return;  // cut as chords
        } else {
            at = own_->ForecastArc(*at, segment.end, segment.centre, out);
        }
    }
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
