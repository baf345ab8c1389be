#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cam/model/bounds.h"
#include "cam/model/drawing.h"
#include "cam/model/drawing_reader.h"
#include "cam/model/path.h"
#include "platform/byte_source.h"

namespace orvalia::cam {

// How far a drawing may expand. Each block copy and each segment count against `maxSegments`,
// so that a MINSERT of 10^9 copies of an empty block fails as surely as one of a full block.
struct FlattenLimits {
    std::int64_t maxSegments = 10'000'000;
    int maxDepth = 32;         // blocks within blocks
    double tolerance = 0.002;  // mm between a curve and the arcs cut for it
};

// What is drawn in the preview only, in world millimetres.
class PreviewSink {
  public:
    virtual ~PreviewSink() = default;
    virtual void Text(Vec3 at, const std::string& text) = 0;
    virtual void Point(Vec3 at) = 0;
    virtual void FaceEdge(Vec3 a, Vec3 b) = 0;
};

// What the flattening read and left out.
struct FlattenReport {
    // kind → reason → count, every block copy counted.
    std::map<std::string, std::map<std::string, std::int64_t>> skipped;
    std::int64_t blocksExpanded = 0;
    std::int64_t paths = 0;
    std::int64_t segments = 0;
    std::int64_t curvePieces = 0;           // arcs and lines fitted to curves
    std::vector<std::string> hiddenLayers;  // the table's frozen and off layers, in table order
};

// The reasons of the report, each spelled once.
inline constexpr const char* kHiddenLayer = "hidden layer";
inline constexpr const char* kNotCuttable = "not cuttable";
inline constexpr const char* kPreviewOnly = "preview only";
inline constexpr const char* kNotYet = "curve not supported yet";
inline constexpr const char* kMesh = "mesh";
inline constexpr const char* kDegenerate = "no extent";

struct FittedCurve;

// Turns entities into paths of lines and arcs in world XY millimetres, expanding blocks as it
// goes, each path handed to `paths` as soon as it is made.
//
// With `fitThreads`, curves are fitted on that many threads of the Flattener's own while the
// reading goes on. What an entity hands on (its paths, its counts in the report, its preview,
// the limits' checks and failures) then waits behind the curves before it, so that the paths,
// the report and the first failure are those of fitting each curve as it comes, only later.
// Every call comes from one thread.
class Flattener final : public EntitySink {
  public:
    Flattener(const FlattenLimits& limits, PathSink& paths, PreviewSink* preview,
              FlattenReport& report, std::size_t fitThreads = 0);
    ~Flattener() override;

    void OnEntity(Entity& entity, const Drawing& drawing) override;
    // After the last entity, and when the reading fails (before its failure is passed on):
    // what still waits for its curves is handed on, and the first failure among it thrown.
    // Nothing once the Flattener has failed itself.
    void Finish() override;
    // Notes the bounds of every path handed on in `bounds`: a curve's found on the thread that
    // fits it, beside the others' (the same box as measuring each path as it comes).
    void NoteBounds(Bounds& bounds) { bounds_ = &bounds; }

  private:
    struct Context {
        Affine toWorld;     // block coordinates to world millimetres
        std::string layer;  // the layer entities on "0" take (the INSERT's)
        int depth = 0;
    };
    struct Fitting;  // the threads, and what waits for them

    // Walking the entities: what they hand on goes to the hand-on steps below, at once or
    // queued behind the curves being fitted.
    void Enter(const Entity& entity, const Drawing& drawing);
    void Visit(const Entity& e, const Context& context);
    void Insert(const Entity& e, const Context& context, const std::string& layer);
    void Polyline(const Entity& e, const Affine& toWorld, const std::string& layer);
    void Arc(const Entity& e, const Affine& toWorld, const std::string& layer);
    void Curve(const Entity& e, const Affine& toWorld, const std::string& layer);
    bool Hidden(const std::string& layer);
    void Emit(Path&& path, const Entity& e);
    void Skip(const Entity& e, const char* reason);
    void Copy(const Entity& e);
    void CheckCopies(std::int64_t columns, std::int64_t rows, const Entity& e);
    void Show(Vec3 a, const Vec3* b, const std::string* text);
    [[noreturn]] void Fail(const std::string& message);
    bool Waiting() const;
    std::int64_t SpentAtLeast() const;
    void Submit();
    void TakeOne();
    void Settle();

    // Handing on, in the entities' order.
    void HandOn(Path&& path, std::int64_t curvePieces, const std::string& name, std::int64_t line,
                const Bounds* pathBounds = nullptr);
    void Skipped(const std::string& name, const char* reason);
    void Copied(const std::string& name, std::int64_t line);
    void CopiesChecked(std::int64_t columns, std::int64_t rows, const std::string& name,
                       std::int64_t line);
    void Spend(std::int64_t work, const std::string& name, std::int64_t line);
    void HandOnCurve(FittedCurve& curve);

    FlattenLimits limits_;
    PathSink& paths_;
    PreviewSink* preview_;
    FlattenReport& report_;
    const Drawing* drawing_ = nullptr;
    std::int64_t work_ = 0;  // segments and block copies handed on
    bool started_ = false;
    bool failed_ = false;
    std::vector<const Block*> chain_;  // the blocks being expanded, outermost first
    Context top_;                      // the drawing's own: its units to millimetres
    std::string lastLayer_;            // the layer looked up last, and whether it is hidden
    bool lastHidden_ = false;
    bool haveLast_ = false;
    Bounds* bounds_ = nullptr;
    std::size_t fitThreads_;
    std::unique_ptr<Fitting> fitting_;  // from the first curve on; ends first
};

// The hook of the curve stage: ELLIPSE and SPLINE entities, and arcs, circles and bulges that
// a block's uneven scale or a tilted extrusion turns into ellipses. It appends the curve to
// `path` as lines and arcs in world XY and returns true, or returns false when it cannot,
// and the entity is reported as skipped. A curve that is not one (a bad knot vector, a zero
// axis) or needs more than `maxPieces` is a Failure naming its line.
struct CurveRequest {
    const Entity& entity;
    const Affine& toWorld;  // the entity's own coordinates (OCS where it has one) to world mm
    double tolerance = 0.002;
    std::int64_t maxPieces = 10'000'000;     // what is left of the drawing's segments
    std::int64_t segmentLimit = 10'000'000;  // the drawing's, for the message
};
bool FlattenCurve(const CurveRequest& request, Path& path);

}  // namespace orvalia::cam
