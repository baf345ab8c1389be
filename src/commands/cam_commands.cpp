#include "commands/cam_commands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "cam/machine/parallel_writer.h"
#include "cam/machine/profile.h"
#include "cam/machine/profile_file.h"
#include "cam/machine/program_writer.h"
#include "cam/model/bounds.h"
#include "cam/model/drawing_reader.h"
#include "cam/model/entity_pipe.h"
#include "cam/model/flatten.h"
#include "commands/cam_preview.h"
#include "commands/commands.h"
#include "commands/path_pipe.h"
#include "dxf/analysis.h"
#include "dxf/display.h"
#include "dxf/leading_number.h"
#include "dxf/single.h"
#include "platform/failure.h"
#include "platform/freed_memory.h"
#include "platform/heap_ahead.h"
#include "platform/ordered_work.h"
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

// Where a reading wants the paths' preview or report only.
struct NoPaths final : cam::PathSink {
    void Add(cam::Path&&) override {}
};

// The reading, the flattening, the planning and the putting of the program in order have a
// thread each, but each of them waits for the others about half the time (perf): they count as
// kStageCores cores, and the pools' threads take up the rest of theirs. On 15 cores that gives 7
// fitting and 6 formatting threads, which took 11 % less time than 6 and 5 on the benchmark's
// drawing of curves. The curves' fitting and the program's formatting share the cores in about
// the ratio of their work on a drawing full of curves (some 55 to 45 %, measured), so that
// neither pool is the one the job waits for.
constexpr std::size_t kStageCores = 2;

std::size_t CurveThreads() {
    const std::size_t left = OrderedWork<int>::ThreadsBeside(kStageCores, 64);
    return std::clamp<std::size_t>(left * 11 / 20, 1, 8);
}

// Reads the drawing named by LabelFileName through the flattening into `paths` and `preview`,
// and where asked the paths' `bounds`; `beside`: the flattening on a thread of its own (then the
// sinks are called from there, never the canvas's), while this one reads.
cam::Drawing ReadAndFlatten(Session& session, const CamSettings& settings, cam::PathSink& paths,
                            cam::PreviewSink* preview, cam::FlattenReport& flattened,
                            bool beside = false, cam::Bounds* bounds = nullptr) {
    cam::FlattenLimits limits;
    limits.maxSegments = settings.maxSegments;
    limits.tolerance = settings.tolerance;
    // Curves are fitted beside the reading on the cores the program's other stages leave.
    cam::Flattener flattener(limits, paths, preview, flattened, CurveThreads());
    if (bounds) flattener.NoteBounds(*bounds);
    auto source = session.files.OpenInput(session.window.Caption(Label::LabelFileName));
    if (!beside) return cam::ReadDrawing(std::move(source), flattener);
    cam::EntityPipe pipe(flattener);
    return cam::ReadDrawing(std::move(source), pipe);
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

// The shortest order's paths the formatting is done with, kept to the job's end: freed as they
// are formatted, on the tour's threads, every block goes back to the heap of the thread that
// made the contour, under that heap's lock, and the tour's last stretches waited for it (some
// 10 ms of the job). At the end they are freed on a few threads at once while the program file
// is synced, and the memory goes back to the system (ReturningFreedMemory): the free top of a
// thread's heap goes back only when a block of that heap is freed, and the planning leaves a
// few MB atop each of its threads' heaps, which the exit would release instead.
class SpentPaths {
  public:
    using Batches = std::vector<std::vector<cam::Path>>;
    void Keep(std::vector<cam::Path>&& paths) {
        const std::lock_guard lock(mutex_);
        kept_.push_back(std::move(paths));
    }
    Batches Take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(kept_, {});
    }
    // Frees the batches on up to `threads` threads, each a run of them in the tour's order (the
    // contours of a stretch were mostly made by one thread: the frees seldom wait for each
    // other's heap).
    static void Free(Batches&& batches, std::size_t threads) {
        const std::size_t n = batches.size(), runs = std::max<std::size_t>(1, std::min(threads, n));
        OrderedWork<int> freeing(runs > 1 ? runs : 0, runs);
        for (std::size_t r = 0; r < runs; ++r) {
            freeing.Submit([&batches, from = n * r / runs, to = n * (r + 1) / runs] {
                for (std::size_t k = from; k < to; ++k) Batches::value_type().swap(batches[k]);
                return 0;
            });
        }
        freeing.Close();
        while (freeing.Take()) {
        }
    }

  private:
    std::mutex mutex_;
    Batches kept_;
};

// The program being written: the profile checked, the output open, the writer. Paths go
// through the preview (what is converted is drawn, as on the exact road) into the writer; or,
// not drawn and `parallel`, from the planning to a writer that formats them on threads of its
// own.
class ProgramRun final : public cam::PathSink {
    // The formatting has the cores left beside the batch job's stages (as CurveThreads counts
    // them) and the curves' fitting threads, at most a few (beyond them the stages before it
    // cannot keep it busy).
    static constexpr std::size_t kMostWritingThreads = 6;
    // The planned paths are freed at the end on this many threads: on one, the frees outlast
    // the sync they are freed beside (some 50 ms on the 100,000-contour sheet); on six they end
    // within it.
    static constexpr std::size_t kFreeing = 6;
    static std::size_t WritingThreads() {
        return OrderedWork<int>::ThreadsBeside(kStageCores + CurveThreads(), kMostWritingThreads);
    }

  public:
    ProgramRun(Session& session, const CamSettings& settings, bool drawn, bool parallel = false)
        : profile_(cam::ResolveProfile(settings.machine)),
          sink_(Checked(session, profile_)),
          writer_(profile_, *sink_),
          preview_(session.state, session.canvas, &writer_),
          pool_(parallel && !drawn
                    ? std::make_unique<cam::ParallelWriter>(writer_, WritingThreads())
                    : nullptr),
          planner_(settings.plan, drawn   ? static_cast<cam::PathSink&>(preview_)
                                  : pool_ ? static_cast<cam::PathSink&>(*pool_)
                                          : writer_) {
        writer_.SetStart(settings.plan.start);
        if (drawn) preview_.ShowRapids(settings.plan.start);
        if (pool_ && settings.plan.order == cam::Order::File) {
            // Measured beside the formatting: the planning's thread only passes paths on.
            pool_->MeasureWith(planner_.LeaveCutLength());
            measured_ = true;
        } else if (pool_) {
            pool_->ReturnSpentTo([spent = spent_](std::vector<cam::Path>&& paths) {
                spent->Keep(std::move(paths));
            });
        }
        // The tour's stretches formatted on the threads that toured them.
        if (pool_) planner_.HandRunsTo(*pool_);
    }

    void Add(cam::Path&& path) override { planner_.Add(std::move(path)); }
    // In drawing order, the paths the formatting is done with go to `spent` (on its threads)
    // instead of being freed there; the shortest order's were made by the planning.
    bool ReturnSpentTo(cam::ParallelWriter::Spent spent, const CamSettings& settings) {
        if (!pool_ || settings.plan.order != cam::Order::File) return false;
        pool_->ReturnSpentTo(std::move(spent));
        return true;
    }
    // Waits for the writer to take every path planned so far; then its first failure, if any.
    std::string DrainWriting() {
        const std::exception_ptr failure = pool_ ? pool_->Drain() : nullptr;
        if (!failure) return {};
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& problem) {
            return FailureReason(problem);
        }
    }
    // The tour, the end block, then the program takes its name; without a Finish it never does.
    void Finish(CamReport* report) {
        planner_.Finish();
        if (const std::string failure = DrainWriting(); !failure.empty()) throw Failure(failure);
        writer_.Finish();
        {
            // What the job held (the drawing's pieces) is freed by now, but for the planned
            // paths kept: they are freed, and the pages of all of it go back to the system,
            // while the program file is synced, which waits on the disk anyway.
            SpentPaths::Batches spent = spent_->Take();
            OrderedWork<int> beside(1, 1);
            beside.Submit([&spent] {
                const ReturningFreedMemory returning;
                SpentPaths::Free(std::move(spent), OrderedWork<int>::ThreadsBeside(1, kFreeing));
                return 0;
            });
            beside.Close();
            sink_->Commit();
            beside.Take();
        }
        if (report) {
            report->profile = profile_.name;
            report->programBlocks = writer_.Figures().blocks;
            report->runTime = writer_.Figures().runTime;
            report->toolpath = planner_.Report();
            if (measured_) report->toolpath->cutLength = pool_->Measured();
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
    std::unique_ptr<cam::ParallelWriter> pool_;  // ends before the writer it feeds
    cam::PlanningSink planner_;
    bool measured_ = false;  // the cut length by the pool
    // Shared with the formatting threads, which may outlive the job when it fails.
    std::shared_ptr<SpentPaths> spent_ = std::make_shared<SpentPaths>();
};

// Hands the paths to the program until it fails, and keeps that failure apart from the
// drawing's: when the program is written in the Open's reading, a failure of the program is the
// ISO pass's, not the Open's. Nothing is shown meanwhile, so all of this is done beside the
// reading, on threads of its own, each a bounded number of segments behind the one before: the
// planning, then the writing. Reading and fitting the drawing and writing its program take about
// as long each, and the job takes about the longest of the stages instead of their sum. Each
// stage takes the paths in the order they come: the same program, and the same first failure.
class GuardedProgram final : public cam::PathSink {
  public:
    GuardedProgram(Session& session, const CamSettings& settings) {
        try {
            run_ = std::make_unique<ProgramRun>(session, settings, false, true);
        } catch (const std::exception& problem) {
            failure_ = FailureReason(problem);
        }
        if (run_) {
            returned_ = run_->ReturnSpentTo(
                [spent = spent_](std::vector<cam::Path>&& paths) {
                    const std::lock_guard lock(spent->mutex);
                    spent->batches.push_back(std::move(paths));
                },
                settings);
        }
        // An order that holds the paths until the drawing is read has the flattening make
        // each one in fresh memory.
        if (settings.plan.order != cam::Order::File) ahead_ = std::make_unique<HeapAhead>(kRoom);
        pipe_ = std::make_unique<PathPipe>(planned_);
    }

    // On the flattening's thread, which made the paths.
    void Add(cam::Path&& path) override {
        // The path's segments and its place in the pipe's batch, and a word of the heap's each.
        const std::size_t bytes =
            ahead_ ? path.segments.capacity() * sizeof(cam::Segment) + sizeof(cam::Path) + 16 : 0;
        pipe_->Add(std::move(path));
        if (returned_ && ++added_ % kFreeEvery == 0) FreeSpent();
        if (ahead_) ahead_->Took(bytes);
    }
    // Waits until the planning has taken every path added.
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
    // On the pipe's thread.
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

    // Paths the formatting is done with, to be freed by the thread that allocated them: glibc
    // frees a block of another thread's arena under that arena's lock, and with the formatting
    // threads freeing every path the flattening waited on its own lock for most of its mallocs.
    // Shared, so that formatting threads still running when this program goes keep it alive.
    struct Spent {
        std::mutex mutex;
        std::vector<std::vector<cam::Path>> batches;
    };
    static constexpr std::int64_t kFreeEvery = 256;  // paths added between two frees
    void FreeSpent() {
        std::vector<std::vector<cam::Path>> batches;
        {
            const std::lock_guard lock(spent_->mutex);
            batches.swap(spent_->batches);
        }
    }  // freed here, outside the lock

    // A few megabytes at a time: some milliseconds of the flattening's work each.
    static constexpr std::size_t kRoom = std::size_t{4} << 20;
    std::unique_ptr<HeapAhead> ahead_;  // on the flattening's thread, while it makes paths
    std::shared_ptr<Spent> spent_ = std::make_shared<Spent>();
    bool returned_ = false;
    std::int64_t added_ = 0;
    std::unique_ptr<ProgramRun> run_;
    std::string failure_;
    Planned planned_{*this};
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
    NoPaths none;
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
    cam::Bounds bounds;  // noted by the flattening, the curves' on the threads that fit them
    std::unique_ptr<GuardedProgram> program;
    try {
        if (isoFailure) program = std::make_unique<GuardedProgram>(session, settings);
        NoPaths none;
        cam::PathSink& paths = program ? static_cast<cam::PathSink&>(*program) : none;
        PreviewBounds shown;
        cam::FlattenReport flattened;
        // Its sinks are plain data: the flattening goes beside the reading.
        const cam::Drawing drawing =
            ReadAndFlatten(session, settings, paths, &shown, flattened, true, &bounds);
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
