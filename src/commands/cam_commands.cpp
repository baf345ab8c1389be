#include "commands/cam_commands.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "cam/machine/profile.h"
#include "cam/machine/profile_file.h"
#include "cam/machine/program_writer.h"
#include "cam/model/bounds.h"
#include "cam/model/drawing_reader.h"
#include "cam/model/flatten.h"
#include "commands/cam_preview.h"
#include "commands/commands.h"
#include "dxf/analysis.h"
#include "dxf/display.h"
#include "dxf/leading_number.h"
#include "dxf/single.h"
#include "platform/failure.h"
#include "view/plot_pass.h"

namespace orvalia {

namespace {

// The extents of what is only shown: the corners of faces, points and texts' corners. The Z
// extents come from here; X and Y too when the drawing has nothing to cut.
class PreviewBounds final : public cam::PreviewSink {
  public:
    void Text(cam::Vec3 at, const std::string&) override { Add(at); }
    void Point(cam::Vec3 at) override { Add(at); }
    void FaceEdge(cam::Vec3 a, cam::Vec3 b) override {
        Add(a);
        Add(b);
        faces = true;
    }
    void Add(cam::Vec3 p) {
        xy.Add(cam::Point{p.x, p.y});
        if (zEmpty) {
            minZ = maxZ = p.z;
            zEmpty = false;
        }
        minZ = std::fmin(minZ, p.z);
        maxZ = std::fmax(maxZ, p.z);
    }
    cam::Bounds xy;
    bool zEmpty = true;
    double minZ = 0, maxZ = 0;
    bool faces = false;
};

// Reads the drawing named by LabelFileName through the flattening into `paths` and `preview`.
cam::Drawing ReadAndFlatten(Session& session, const CamSettings& settings, cam::PathSink& paths,
                            cam::PreviewSink* preview, cam::FlattenReport& flattened) {
    cam::FlattenLimits limits;
    limits.maxSegments = settings.maxSegments;
    limits.tolerance = settings.tolerance;
    cam::Flattener flattener(limits, paths, preview, flattened);
    return cam::ReadDrawing(session.files.OpenInput(session.window.Caption(Label::LabelFileName)),
                            flattener);
}

void FillReport(CamReport& report, const cam::Drawing& drawing,
                const cam::FlattenReport& flattened) {
    const cam::Header& header = drawing.header;
    report.acadver = header.acadver;
    report.unitsCode = header.units.code;
    report.units = header.units.name;
    report.toMillimetres = header.units.toMillimetres;
    report.hasMeasurement = header.hasMeasurement;
    report.measurement = header.measurement;
    report.entities = drawing.entityCounts;
    report.skipped = flattened.skipped;
    report.blocksExpanded = flattened.blocksExpanded;
    report.paths = flattened.paths;
    report.segments = flattened.segments;
    report.curvePieces = flattened.curvePieces;
    report.layers.clear();
    for (const cam::Layer& layer : drawing.layers) report.layers.push_back(layer.name);
    report.hiddenLayers = flattened.hiddenLayers;
    report.hasBlocks =
        drawing.entityCounts.contains("INSERT") || drawing.entityCounts.contains("MINSERT");
    report.hasFaces = drawing.entityCounts.contains("3DFACE");
}

// Arc centres worked out from bulges or block transforms carry rounding noise of some 1e-12 mm,
// which would show an extent of 0 as "-1.399769E-12" in its box. A nanometre is far below
// anything a drawing or a program means.
constexpr double kExtentNoise = 1e-9;  // mm

float Extent(double value, const char* what) {
    if (std::fabs(value) < kExtentNoise) value = 0;
    return ToSingle(value, what);
}

void PlotPaths(Session& session, const CamSettings& settings, CamReport* report) {
    TakeViewFromTextBoxes(session);
    CanvasPreview preview(session.state, session.canvas, nullptr);
    cam::FlattenReport flattened;
    const cam::Drawing drawing = ReadAndFlatten(session, settings, preview, &preview, flattened);
    if (report) FillReport(*report, drawing, flattened);
}

// Hands paths to `next` on a thread of its own, in the order they come, a bounded number of
// segments behind. A failure of next's Add is kept, never thrown at the caller: the first one,
// after which nothing more goes on. Where no thread can be had, paths go on as they come.
class PathPipe final : public cam::PathSink {
  public:
    explicit PathPipe(cam::PathSink& next) : next_(next) { Start(); }
    // Into a writer, with the points of the paths' arcs worked out ahead here: the writer's
    // thread is the busier one.
    explicit PathPipe(cam::ProgramWriter& writer) : next_(writer), writer_(&writer) { Start(); }
    PathPipe(const PathPipe&) = delete;
    PathPipe& operator=(const PathPipe&) = delete;
    // Without a Drain what is queued is left.
    ~PathPipe() {
        abandoned_.store(true);
        Stop();
    }

    void Add(cam::Path&& path) override {
        if (failed_.load(std::memory_order_relaxed)) return;
        if (!thread_.joinable()) return Put(std::move(path), {});
        batchSegments_ += path.segments.size();
        if (writer_) {
            writer_->Forecast(path, batch_.forecasts);
            batch_.forecastEnds.push_back(batch_.forecasts.size());
        }
        batch_.paths.push_back(std::move(path));
        if (batch_.paths.size() >= kBatchPaths || batchSegments_ >= kBatchSegments) Hand();
    }
    // Waits until everything handed over has gone on; then the first failure, if any.
    const std::string& Drain() {
        Stop();
        return failure_;
    }
    // The batches this pipe has passed on go back to `upstream`, to be freed by the thread that
    // allocated their paths (glibc frees across threads slowly).
    void ReturnSpentTo(PathPipe& upstream) { upstream_ = &upstream; }

  private:
    // Paths go over in batches, to take the lock seldom; the thread is at most kAhead segments
    // (some 4 MiB) and one batch behind, however long a path is.
    static constexpr std::size_t kBatchPaths = 64;
    static constexpr std::size_t kBatchSegments = 4096;
    static constexpr std::size_t kAhead = 1 << 16;
    // A thread that waits is woken only once there is this much to do again (a few batches, a
    // quarter of the room): stages about as fast as each other would otherwise wake each other
    // for every batch.
    static constexpr std::size_t kWakeBatches = 8;
    static constexpr std::size_t kWakeSegments = kAhead / 4;

    struct Batch {
        std::vector<cam::Path> paths;
        std::size_t segments = 0;
        std::vector<cam::ArcForecast> forecasts;  // for a writer: of all the paths
        std::vector<std::size_t> forecastEnds;    // where each path's end
    };

    void Start() {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }

    void Hand() {
        std::deque<Batch> spent;
        {
            std::unique_lock lock(mutex_);
            if (queued_ >= kAhead) {
                room_.wait(lock, [&] {
                    return queued_ <= kAhead - kWakeSegments || queue_.empty() || failed_.load();
                });
            }
            if (!failed_.load()) {
                queued_ += batchSegments_;
                batch_.segments = batchSegments_;
                queue_.push_back(std::move(batch_));
                if (queue_.size() >= kWakeBatches || queued_ >= kWakeSegments) ready_.notify_one();
            }
            spent.swap(spent_);
        }
        batch_ = {};
        batchSegments_ = 0;
        if (upstream_ && !spent.empty()) {
            for (Batch& b : spent) b.forecasts = {}, b.forecastEnds = {};  // ours: freed here
            upstream_->TakeSpent(spent);
        }
    }  // else the passed paths are freed here, by the thread that allocated them

    void TakeSpent(std::deque<Batch>& spent) {
        std::lock_guard lock(mutex_);
        for (Batch& b : spent) spent_.push_back(std::move(b));
    }

    void Put(cam::Path&& path, std::span<const cam::ArcForecast> forecasts) {
        try {
            if (writer_) {
                writer_->Add(std::move(path), forecasts);
            } else {
                next_.Add(std::move(path));
            }
        } catch (const std::exception& problem) {
            failure_ = FailureReason(problem);  // read by the caller only after the join
            failed_.store(true);
        }
    }

    // Hands the last batch and waits for the thread to end.
    void Stop() {
        if (!thread_.joinable()) return;
        if (!batch_.paths.empty() && !abandoned_.load()) Hand();
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

    void Run() {
        try {
            PassBatches();
        } catch (const std::exception& problem) {  // the lock's own failure
            failure_ = FailureReason(problem);
            failed_.store(true);
        }
        room_.notify_one();
    }

    void PassBatches() {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(mutex_);
                if (queue_.empty()) {
                    ready_.wait(lock, [&] {
                        return queue_.size() >= kWakeBatches || queued_ >= kWakeSegments || done_;
                    });
                }
                if (queue_.empty()) return;
                batch = std::move(queue_.front());
                queue_.pop_front();
            }
            for (std::size_t k = 0; k < batch.paths.size(); ++k) {
                if (failed_.load(std::memory_order_relaxed) || abandoned_.load()) break;
                std::span<const cam::ArcForecast> forecasts;
                if (writer_) {
                    const std::size_t from = k ? batch.forecastEnds[k - 1] : 0;
                    forecasts =
                        std::span(batch.forecasts).subspan(from, batch.forecastEnds[k] - from);
                }
                Put(std::move(batch.paths[k]), forecasts);
            }
            {
                std::lock_guard lock(mutex_);
                queued_ -= batch.segments;
                spent_.push_back(std::move(batch));
            }
            room_.notify_one();
        }
    }

    cam::PathSink& next_;
    cam::ProgramWriter* writer_ = nullptr;  // next_ as a writer, to forecast for
    PathPipe* upstream_ = nullptr;
    std::string failure_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> abandoned_{false};
    Batch batch_;  // the caller's, until handed over
    std::size_t batchSegments_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Batch> queue_;
    std::deque<Batch> spent_;  // passed on, to be freed by the caller
    std::size_t queued_ = 0;   // segments in the queue
    bool done_ = false;
    std::thread thread_;  // last: it starts once everything it uses is there
};

// The program being written: the profile checked, the output open, the writer. Paths go
// through the preview (what is converted is drawn, as on the exact road) into the writer; or,
// not drawn and `piped`, from the planning to the writer on a thread of the writer's own.
class ProgramRun final : public cam::PathSink {
  public:
    ProgramRun(Session& session, const CamSettings& settings, bool drawn, bool piped = false)
        : profile_(cam::ResolveProfile(settings.machine)),
          sink_(Checked(session, profile_)),
          writer_(profile_, *sink_),
          preview_(session.state, session.canvas, &writer_),
          pipe_(piped && !drawn ? std::make_unique<PathPipe>(writer_) : nullptr),
          planner_(settings.plan, drawn   ? static_cast<cam::PathSink&>(preview_)
                                  : pipe_ ? static_cast<cam::PathSink&>(*pipe_)
                                          : writer_) {
        writer_.SetStart(settings.plan.start);
        if (drawn) preview_.ShowRapids(settings.plan.start);
    }

    void Add(cam::Path&& path) override { planner_.Add(std::move(path)); }
    // Waits for the writer to take every path planned so far; then its first failure, if any.
    std::string DrainWriting() { return pipe_ ? pipe_->Drain() : std::string(); }
    // The writer's batches go back to `upstream` to be freed.
    void ReturnSpentTo(PathPipe& upstream) {
        if (pipe_) pipe_->ReturnSpentTo(upstream);
    }
    // The tour, the end block, then the program takes its name; without a Finish it never does.
    void Finish(CamReport* report) {
        planner_.Finish();
        if (const std::string failure = DrainWriting(); !failure.empty()) throw Failure(failure);
        writer_.Finish();
        sink_->Commit();
        if (report) {
            report->profile = profile_.name;
            report->programBlocks = writer_.Figures().blocks;
            report->runTime = writer_.Figures().runTime;
            report->toolpath = planner_.Report();
        }
    }

  private:
    static std::unique_ptr<ProgramSink> Checked(Session& session, const cam::Profile& profile) {
        if (const std::string problem = cam::ProfileError(profile); !problem.empty()) {
            throw Failure(problem);
        }
        return session.files.CreateOutput(session.window.Caption(Label::LabelGFile));
    }

    cam::Profile profile_;
    std::unique_ptr<ProgramSink> sink_;
    cam::ProgramWriter writer_;
    CanvasPreview preview_;
    std::unique_ptr<PathPipe> pipe_;  // ends before the writer it feeds
    cam::PlanningSink planner_;
};

// Notes the bounds of the paths and hands them to the program until it fails, and keeps that
// failure apart from the drawing's: when the program is written in the Open's reading, a failure
// of the program is the ISO pass's, not the Open's. Nothing is shown meanwhile, so all of this
// is done beside the reading, on two threads of its own, each a bounded number of segments
// behind the one before: the bounds and the planning (which measures every path), then the
// writing. Reading and fitting the drawing and writing its program take about as long each, and
// the job takes about the longest of the stages instead of their sum. Each stage takes the paths
// in the order they come: the same bounds, the same program, and the same first failure.
class GuardedProgram final : public cam::PathSink {
  public:
    GuardedProgram(Session& session, const CamSettings& settings, cam::Bounds& bounds)
        : measured_(bounds, &planned_) {
        try {
            run_ = std::make_unique<ProgramRun>(session, settings, false, true);
        } catch (const std::exception& problem) {
            failure_ = FailureReason(problem);
        }
        pipe_ = std::make_unique<PathPipe>(measured_);
        if (run_) run_->ReturnSpentTo(*pipe_);
    }

    void Add(cam::Path&& path) override { pipe_->Add(std::move(path)); }
    // Waits until the bounds hold every path added.
    void Measure() {
        if (const std::string& failure = pipe_->Drain(); !failure.empty()) throw Failure(failure);
    }
    // Throws the program's failure, if any, else finishes it.
    void Finish(CamReport* report) {
        Measure();
        if (!failure_.empty()) {
            // The writer only had paths from before the planning's failure: its own came first.
            const std::string writing = run_ ? run_->DrainWriting() : std::string();
            throw Failure(writing.empty() ? failure_ : writing);
        }
        run_->Finish(report);
    }

  private:
    // On the pipe's thread, after the bounds.
    class Planned final : public cam::PathSink {
      public:
        explicit Planned(GuardedProgram& program) : program_(program) {}
        void Add(cam::Path&& path) override {
            if (!program_.run_ || !program_.failure_.empty()) return;
            try {
                program_.run_->Add(std::move(path));
            } catch (const std::exception& problem) {
                program_.failure_ = FailureReason(problem);  // read after the pipe's drain
            }
        }

      private:
        GuardedProgram& program_;
    };

    std::unique_ptr<ProgramRun> run_;
    std::string failure_;
    Planned planned_{*this};
    cam::BoundsSink measured_;
    std::unique_ptr<PathPipe> pipe_;  // ends before everything it feeds
};

void WriteProgram(Session& session, const CamSettings& settings, CamReport* report) {
    TakeViewFromTextBoxes(session);
    // The paths stream from the flattening through the planning and the preview into the
    // writer. In drawing order no stage holds them all; the shortest order holds them until the
    // drawing is read, then tours them.
    ProgramRun program(session, settings, true);
    cam::FlattenReport flattened;
    const cam::Drawing drawing = ReadAndFlatten(session, settings, program, nullptr, flattened);
    program.Finish(report);
    if (report) FillReport(*report, drawing, flattened);
}  // an uncommitted program is thrown away with its sink

// The body every cam pass shares: the button yellow, then green, or the failure reported as
// RunPass reports it.
template <class Body>
std::string RunCamBody(Session& session, Button button, Body&& body) {
    try {
        session.window.SetBackColour(button, kYellow);
        session.window.ProcessPendingEvents();
        body();
        session.window.SetBackColour(button, kGreen);
        if (ShowsPassFailure(session.window.Caption(Label::LabelMessage))) {
            session.window.SetCaption(Label::LabelMessage, "");
        }
        return {};
    } catch (const std::exception& failure) {
        session.window.SetBackColour(button, session.window.GetBackColour(Button::cmdOpen));
        const std::string reason = FailureReason(failure);
        session.window.SetCaption(Label::LabelMessage, PassFailureStatus(button, reason));
        return reason;
    }
}

void ProjectFaces(Session& session, const CamSettings& settings, CamReport* report) {
    // The scale box read as the exact road's 3DFACE pass reads it; the origin stays the
    // extents' own.
    std::string scale = session.window.Text(TextBox::TextScaling);
    NormaliseDecimalComma(scale);
    session.state.DisplayScale = ToSingle(LeadingNumber(scale), "the display scale");
    FaceProjections projections(session.state, session.canvas);
    struct NoPaths final : cam::PathSink {
        void Add(cam::Path&&) override {}
    } none;
    cam::FlattenReport flattened;
    const cam::Drawing drawing = ReadAndFlatten(session, settings, none, &projections, flattened);
    if (report) FillReport(*report, drawing, flattened);
}

}  // namespace

std::string CamReport::LeftOut() const {
    std::string line;
    for (const auto& [kind, reasons] : skipped) {
        for (const auto& [reason, count] : reasons) {
            line += line.empty() ? "left out: " : ", ";
            line += std::to_string(count) + " " + kind + " (" + reason + ")";
        }
    }
    return line;
}

std::string CamProfileProblem(const CamSettings& settings) {
    try {
        return cam::ProfileError(cam::ResolveProfile(settings.machine));
    } catch (const std::exception& failure) {
        return FailureReason(failure);
    }
}

std::string CamProgramFile(const CamSettings& settings) {
    try {
        return cam::ResolveProfile(settings.machine).programFile;
    } catch (const std::exception&) {
        return cam::BuiltInProfile("iso").programFile;
    }
}

std::string CamProfileName(const CamSettings& settings) {
    try {
        return cam::ResolveProfile(settings.machine).name;
    } catch (const std::exception&) {
        return {};
    }
}

std::string CamOpenDrawing(Session& session, const std::string& path, const CamSettings& settings,
                           CamReport* report, std::string* isoFailure) {
    Window& window = session.window;
    Main& state = session.state;
    BeginOpen(session, path);
    window.ProcessPendingEvents();
    CamReport read;
    cam::Bounds bounds;  // the program's thread notes them: it must end first
    std::unique_ptr<GuardedProgram> program;
    try {
        if (isoFailure) program = std::make_unique<GuardedProgram>(session, settings, bounds);
        cam::BoundsSink measured(bounds, nullptr);
        cam::PathSink& paths = program ? static_cast<cam::PathSink&>(*program) : measured;
        PreviewBounds shown;
        cam::FlattenReport flattened;
        const cam::Drawing drawing = ReadAndFlatten(session, settings, paths, &shown, flattened);
        if (program) program->Measure();
        FillReport(read, drawing, flattened);
        const cam::Bounds& xy = bounds.empty ? shown.xy : bounds;
        Main extents = state;
        if (!xy.empty) {
            extents.MinX = Extent(xy.minX, "the extent MinX");
            extents.MinY = Extent(xy.minY, "the extent MinY");
            extents.MaxX = Extent(xy.maxX, "the extent MaxX");
            extents.MaxY = Extent(xy.maxY, "the extent MaxY");
        }
        if (!shown.zEmpty) {
            extents.MinZ = Extent(shown.minZ, "the extent MinZ");
            extents.MaxZ = Extent(shown.maxZ, "the extent MaxZ");
        }
        FitDisplayScale(extents, session.canvas.Width(), session.canvas.Height(),
                        ScaleRounding::ToNearest);
        // Checked first, then the state changes.
        state.MinX = extents.MinX;
        state.MinY = extents.MinY;
        state.MinZ = extents.MinZ;
        state.MaxX = extents.MaxX;
        state.MaxY = extents.MaxY;
        state.MaxZ = extents.MaxZ;
        state.DisplayScale = extents.DisplayScale;
    } catch (const std::exception& failure) {
        return FailOpen(window, failure);
    }
    ShowScaleAndExtents(window, state);
    window.SetEnabled(Button::cmd3DFACE, read.hasFaces);
    const std::string leftOut = read.LeftOut();
    EndOpen(window,
            leftOut.empty() ? "DXF file analysis done" : "DXF file analysis done; " + leftOut);
    if (isoFailure) {
        *isoFailure = RunCamBody(session, Button::CmdGCode, [&] { program->Finish(&read); });
        program.reset();  // an uncommitted program goes with it
    }
    if (report) *report = std::move(read);
    return {};
}

std::string RunCamPass(Session& session, CamPass pass, const CamSettings& settings,
                       CamReport* report) {
    const Button button = pass == CamPass::Plot  ? Button::cmdPLOT
                          : pass == CamPass::Iso ? Button::CmdGCode
                                                 : Button::cmd3DFACE;
    return RunCamBody(session, button, [&] {
        if (pass == CamPass::Plot)
            PlotPaths(session, settings, report);
        else if (pass == CamPass::Iso)
            WriteProgram(session, settings, report);
        else
            ProjectFaces(session, settings, report);
    });
}

}  // namespace orvalia
