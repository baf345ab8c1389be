#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cam/model/drawing.h"
#include "cam/model/drawing_reader.h"
#include "cam/model/path.h"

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

// Turns entities into paths of lines and arcs in world XY millimetres, expanding blocks as it
// goes, each path handed to `paths` as soon as it is made.
class Flattener final : public EntitySink {
  public:
    Flattener(const FlattenLimits& limits, PathSink& paths, PreviewSink* preview,
              FlattenReport& report)
        : limits_(limits), paths_(paths), preview_(preview), report_(report) {}

    void OnEntity(const Entity& entity, const Drawing& drawing) override;

  private:
    struct Context {
        Affine toWorld;     // block coordinates to world millimetres
        std::string layer;  // the layer entities on "0" take (the INSERT's)
        int depth = 0;
    };
    void Visit(const Entity& e, const Context& context);
    void Insert(const Entity& e, const Context& context, const std::string& layer);
    void Polyline(const Entity& e, const Affine& toWorld, const std::string& layer);
    void Arc(const Entity& e, const Affine& toWorld, const std::string& layer);
    void Curve(const Entity& e, const Affine& toWorld, const std::string& layer);
    bool Hidden(const std::string& layer);
    void Emit(Path&& path, const Entity& e);
    void Skip(const Entity& e, const char* reason);
    void Spend(std::int64_t work, const Entity& e);

    FlattenLimits limits_;
    PathSink& paths_;
    PreviewSink* preview_;
    FlattenReport& report_;
    const Drawing* drawing_ = nullptr;
    std::int64_t work_ = 0;
    bool started_ = false;
    std::vector<const Block*> chain_;  // the blocks being expanded, outermost first
    Context top_;                      // the drawing's own: its units to millimetres
    std::string lastLayer_;            // the layer looked up last, and whether it is hidden
    bool lastHidden_ = false;
    bool haveLast_ = false;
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
