#include "cam/model/flatten.h"

#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "platform/ordered_work.h"

namespace orvalia::cam {

namespace {

// A bulge whose arc stands off its chord by less than this (mm) is cut as the chord: a
// thousandth of the program's resolution of 0.001 mm, and the arc's centre would lie too far
// off for any controller.
constexpr double kFlatSagitta = 1e-6;

// A map of the plane keeps circles circles when its two columns are orthogonal and of one
// length; this relative bound only absorbs the rounding of cosines and products of scales.
constexpr double kConformalTolerance = 1e-9;

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

Point Xy(Vec3 p) {
    return {p.x, p.y};
}

double Radians(double degrees) {
    return degrees * (std::numbers::pi / 180);
}

// The map's action on the XY plane when it keeps circles circles: its scale and whether it
// mirrors; nullopt-like `ok` false otherwise.
struct PlaneMap {
    bool conformal = false;
    double scale = 0;
    bool mirrors = false;
};
PlaneMap OnPlane(const Affine& m) {
    const double ax = m.cx.x, ay = m.cx.y, bx = m.cy.x, by = m.cy.y;
    const double la = ax * ax + ay * ay;
    const double lb = bx * bx + by * by;
    const double dot = ax * bx + ay * by;
    const double det = ax * by - ay * bx;
    PlaneMap plane;
    plane.conformal = la > 0 && std::fabs(la - lb) <= kConformalTolerance * la &&
                      std::fabs(dot) <= kConformalTolerance * la;
    plane.scale = std::sqrt(la);
    plane.mirrors = det < 0;
    return plane;
}

}  // namespace

// A curve to be fitted on a thread, and what came of it.
struct FittedCurve {
    Entity entity;  // a copy: neither the reader's entity nor the blocks outlive a failure
    Affine toWorld;
    std::string layer;
    std::int64_t maxPieces;  // what was left of the drawing's segments at most, when queued
    Path path;
    bool supported = false;
    std::exception_ptr error;
    bool measure = false;  // its bounds wanted: found beside its fitting
    Bounds bounds;
};
// One thing an entity hands on, waiting behind the curves before it: the fields its kind needs.
struct HandedOn {
    enum class Kind : std::uint8_t { Path, Skip, Copy, CheckCopies, Point, Text, Edge, Curve };
    Kind kind;
    std::string name;  // the entity's kind, for the report and messages; a Text's text
    std::int64_t line = 0;
    Path path;
    const char* reason = nullptr;        // Skip
    std::int64_t columns = 0, rows = 0;  // CheckCopies
    Vec3 a, b;                           // Point, Text, Edge
    std::unique_ptr<FittedCurve> curve;  // Curve: apart, as it is large
};

// What waits for the curves before it, in the order the entities handed it on. A job's worth
// goes to a thread, which fits the curves among it; the Flattener's own thread hands it all on
// when the job comes back.
struct Flattener::Fitting {
    struct Batch {
        std::vector<HandedOn> items;
        std::size_t cost = 0;
    };

    // A job's worth: a few dozen curves of some dozens of control points, or their weight in
    // segments to hand on, so that a job takes some hundreds of microseconds against the
    // pool's few per job; the job's items bound the memory of a job of small entities.
    static constexpr std::size_t kBatchCost = 4096;
    static constexpr std::size_t kBatchItems = 1024;
    static constexpr std::size_t kCurveCost = 32;  // besides its pairs and vertices
    // Jobs queued per thread, so that no thread waits while the results are handed on.
    static constexpr std::size_t kAheadPerThread = 4;

    Fitting(std::size_t threads, const FlattenLimits& limits)
        : ahead(kAheadPerThread * threads),
          tolerance(limits.tolerance),
          segmentLimit(limits.maxSegments),
          work(threads, ahead) {}

    static void Fit(FittedCurve& curve, double tolerance, std::int64_t segmentLimit) {
        curve.path.layer = curve.layer;
        try {
            curve.supported = FlattenCurve(
                {curve.entity, curve.toWorld, tolerance, curve.maxPieces, segmentLimit},
                curve.path);
        } catch (...) {
            curve.error = std::current_exception();
        }
        curve.bounds = {};
        if (curve.measure && !curve.error) curve.bounds.Add(curve.path);
    }

    // A new item at the end of the batch, for its caller to fill in.
    HandedOn& Queue(HandedOn::Kind kind, const std::string& name, std::int64_t line,
                    std::size_t cost) {
        HandedOn& item = batch->items.emplace_back();
        item.kind = kind;
        item.name = name;
        item.line = line;
        batch->cost += cost;
        return item;
    }
    bool BatchFull() const {
        return batch->cost >= kBatchCost || batch->items.size() >= kBatchItems;
    }

    const std::size_t ahead;
    const double tolerance;
    const std::int64_t segmentLimit;
    std::shared_ptr<Batch> batch = std::make_shared<Batch>();  // being filled
    std::size_t inFlight = 0;                                  // jobs submitted, not yet taken
    std::int64_t queuedWork = 0;               // the segments and copies of what waits
    OrderedWork<std::shared_ptr<Batch>> work;  // last: its threads end first
};

Flattener::Flattener(const FlattenLimits& limits, PathSink& paths, PreviewSink* preview,
                     FlattenReport& report, std::size_t fitThreads)
    : limits_(limits), paths_(paths), preview_(preview), report_(report), fitThreads_(fitThreads) {}

Flattener::~Flattener() = default;

void Flattener::OnEntity(Entity& entity, const Drawing& drawing) {
    try {
        Enter(entity, drawing);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void Flattener::Finish() {
    if (failed_) return;
    try {
        Settle();
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void Flattener::Enter(const Entity& entity, const Drawing& drawing) {
    if (!started_) {
        started_ = true;
        drawing_ = &drawing;
        for (const Layer& layer : drawing.layers) {
            if (layer.Hidden()) report_.hiddenLayers.push_back(layer.name);
        }
        const double f = drawing.header.units.toMillimetres;
        top_ = {Affine::Scaling(f, f, f), "0", 0};
    }
    Visit(entity, top_);
}

bool Flattener::Hidden(const std::string& layer) {
    if (!haveLast_ || layer != lastLayer_) {
        const Layer* found = drawing_->FindLayer(Upper(layer));
        lastLayer_ = layer;
        lastHidden_ = found && found->Hidden();
        haveLast_ = true;
    }
    return lastHidden_;
}

void Flattener::Visit(const Entity& e, const Context& context) {
    const std::string& layer = context.depth > 0 && e.layer == "0" ? context.layer : e.layer;
    if (Hidden(layer)) return Skip(e, kHiddenLayer);
    const Affine& m = context.toWorld;
    switch (e.kind) {
        case Kind::Line: {
            const Point a = Xy(m.Apply(e.p[0]));
            const Point b = Xy(m.Apply(e.p[1]));
            if (a == b) return Skip(e, kDegenerate);
            Path path;
            path.layer = layer;
            path.segments.push_back(Segment::MakeLine(a, b));
            return Emit(std::move(path), e);
        }
        case Kind::Point:
            if (preview_) Show(m.Apply(e.p[0]), nullptr, nullptr);
            return Skip(e, kPreviewOnly);
        case Kind::Arc:
        case Kind::Circle:
            return Arc(e, m.After(OcsToWorld(e.extrusion)), layer);
        case Kind::LwPolyline:
            return Polyline(e, m.After(OcsToWorld(e.extrusion)), layer);
        case Kind::Polyline:
            if (e.mesh) return Skip(e, kMesh);
            return Polyline(e, e.threeD ? m : m.After(OcsToWorld(e.extrusion)), layer);
        case Kind::Insert:
            return Insert(e, context, layer);
        case Kind::Text:
        case Kind::MText:
            // A TEXT's point is in its OCS, an MTEXT's in the world.
            if (preview_) {
                const Affine at = e.kind == Kind::Text ? m.After(OcsToWorld(e.extrusion)) : m;
                Show(at.Apply(e.p[0]), nullptr, &e.text);
            }
            return Skip(e, kPreviewOnly);
        case Kind::Face:
            if (preview_) {
                // Three corners when the fourth repeats the third.
                const int corners = e.p[3] == e.p[2] ? 3 : 4;
                for (int i = 0; i < corners; ++i) {
                    const Vec3 b = m.Apply(e.p[(i + 1) % corners]);
                    Show(m.Apply(e.p[i]), &b, nullptr);
                }
            }
            return Skip(e, kPreviewOnly);
        case Kind::Ellipse:
        case Kind::Spline:
            return Curve(e, m, layer);
        case Kind::Other:
            return Skip(e, kNotCuttable);
    }
}

void Flattener::Curve(const Entity& e, const Affine& toWorld, const std::string& layer) {
    if (fitThreads_ > 0) {
        if (!fitting_) fitting_ = std::make_unique<Fitting>(fitThreads_, limits_);
        // Fitted with what is left at most: where the curves before it leave less, the hand-on
        // step finds out and fits it again.
        const std::size_t cost = Fitting::kCurveCost + e.raw.size() + e.vertices.size();
        fitting_->Queue(HandedOn::Kind::Curve, e.name, e.line, cost).curve =
            std::make_unique<FittedCurve>(FittedCurve{e,
                                                      toWorld,
                                                      layer,
                                                      limits_.maxSegments - SpentAtLeast(),
                                                      {},
                                                      false,
                                                      nullptr,
                                                      bounds_ != nullptr,
                                                      {}});
        if (fitting_->BatchFull()) Submit();
        return;
    }
    Path path;
    path.layer = layer;
    if (!FlattenCurve(
            {e, toWorld, limits_.tolerance, limits_.maxSegments - work_, limits_.maxSegments},
            path))
        return Skip(e, kNotYet);
    if (path.segments.empty()) return Skip(e, kDegenerate);
    const auto pieces = static_cast<std::int64_t>(path.segments.size());
    HandOn(std::move(path), pieces, e.name, e.line);
}

void Flattener::Arc(const Entity& e, const Affine& toWorld, const std::string& layer) {
    if (!(e.radius > 0)) return Skip(e, kDegenerate);
    const PlaneMap plane = OnPlane(toWorld);
    if (!plane.conformal) return Curve(e, toWorld, layer);
    const Vec3 c = e.p[0];
    const double r = e.radius;
    auto at = [&](double degrees) {
        const double a = Radians(degrees);
        return Xy(toWorld.Apply({c.x + r * std::cos(a), c.y + r * std::sin(a), c.z}));
    };
    const Point centre = Xy(toWorld.Apply(c));
    const bool ccw = !plane.mirrors;
    double start = 0;
    double span = 360;
    if (e.kind == Kind::Arc) {
        start = e.startAngle;
        span = std::fmod(e.endAngle - e.startAngle, 360.0);
        if (span <= 0) span += 360;  // equal angles: the whole circle
    }
    Path path;
    path.layer = layer;
    if (span >= 360) {
        // Two half arcs, so that no arc ends where it starts.
        const Point a = at(start);
        const Point b = at(start + 180);
        path.segments.reserve(2);
        path.segments.push_back(Segment::MakeArc(a, b, centre, ccw));
        path.segments.push_back(Segment::MakeArc(b, a, centre, ccw));
        path.closed = true;
    } else {
        const Point a = at(start);
        const Point b = at(start + span);
        if (a == b) return Skip(e, kDegenerate);
        path.segments.push_back(Segment::MakeArc(a, b, centre, ccw));
    }
    Emit(std::move(path), e);
}

void Flattener::Polyline(const Entity& e, const Affine& toWorld, const std::string& layer) {
    const std::size_t n = e.vertices.size();
    const double z = e.kind == Kind::LwPolyline ? e.elevation : 0;
    const bool threeD = e.kind == Kind::Polyline && e.threeD;
    auto vertex = [&](const Vertex& v) {
        return Vec3{v.x, v.y, threeD ? v.z : e.kind == Kind::Polyline ? e.elevation : z};
    };
    const PlaneMap plane = OnPlane(toWorld);
    if (!plane.conformal && !threeD) {
        for (const Vertex& v : e.vertices) {
            if (v.bulge != 0) return Curve(e, toWorld, layer);
        }
    }
    Path path;
    path.layer = layer;
    const std::size_t count = e.closed ? n : (n == 0 ? 0 : n - 1);
    path.segments.reserve(count);
    // Each vertex is mapped once: a segment's end is the next one's start.
    Vec3 q = count ? vertex(e.vertices[0]) : Vec3{};
    Point b = count ? Xy(toWorld.Apply(q)) : Point{};
    for (std::size_t i = 0; i < count; ++i) {
        const Vertex& v = e.vertices[i];
        const Vertex& w = e.vertices[i + 1 == n ? 0 : i + 1];
        const Vec3 p = q;
        const Point a = b;
        q = vertex(w);
        b = Xy(toWorld.Apply(q));
        if (a == b) continue;
        const double chord = std::sqrt((w.x - v.x) * (w.x - v.x) + (w.y - v.y) * (w.y - v.y));
        if (threeD || std::fabs(v.bulge) * chord / 2 * plane.scale < kFlatSagitta) {
            path.segments.push_back(Segment::MakeLine(a, b));
            continue;
        }
        // The centre lies on the chord's left normal for a positive bulge (counter-clockwise),
        // (1 - b²) / 4b of the normal's length off the chord's middle.
        const double b2 = v.bulge;
        const double k = (1 - b2 * b2) / (4 * b2);
        const Vec3 centre{(p.x + q.x) / 2 - k * (q.y - p.y), (p.y + q.y) / 2 + k * (q.x - p.x),
                          p.z};
        path.segments.push_back(
            Segment::MakeArc(a, b, Xy(toWorld.Apply(centre)), (b2 > 0) != plane.mirrors));
    }
    if (path.segments.empty()) return Skip(e, kDegenerate);
    path.closed = path.segments.front().start == path.segments.back().end;
    Emit(std::move(path), e);
}

void Flattener::Insert(const Entity& e, const Context& context, const std::string& layer) {
    const auto found = drawing_->blocks.find(Upper(e.text));
    if (found == drawing_->blocks.end()) {
        Fail("the " + e.name + " at line " + std::to_string(e.line) + " refers to the block \"" +
             Printable(e.text) + "\", which the drawing does not define");
    }
    const Block& block = found->second;
    for (const Block* outer : chain_) {
        if (outer == &block) {
            Fail("the block \"" + Printable(block.name) + "\" inserts itself (the " + e.name +
                 " at line " + std::to_string(e.line) + ")");
        }
    }
    if (static_cast<int>(chain_.size()) >= limits_.maxDepth) {
        Fail("blocks nest deeper than " + std::to_string(limits_.maxDepth) + " at the " + e.name +
             " at line " + std::to_string(e.line));
    }
    if (e.scale.x == 0 || e.scale.y == 0) return Skip(e, kDegenerate);
    // A MINSERT's copies at one place (a spacing of 0) are one copy: cut twice, a contour
    // would burn or break the tool.
    const std::int64_t columns = e.columns > 1 && e.columnSpacing != 0 ? e.columns : 1;
    const std::int64_t rows = e.rows > 1 && e.rowSpacing != 0 ? e.rows : 1;
    CheckCopies(columns, rows, e);
    // Block coordinates to the insert's OCS: base point to the origin, scale, rotation, the
    // insertion point; a MINSERT's copies are offset along the rotated columns and rows.
    const Affine scaled = Affine::Scaling(e.scale.x, e.scale.y, e.scale.z)
                              .After(Affine::Translation(Vec3{} - block.base));
    const Affine rotation = Affine::RotationZ(Radians(e.rotation));
    const Affine ocs = context.toWorld.After(OcsToWorld(e.extrusion));
    Context inner{{}, layer, context.depth + 1};
    chain_.push_back(&block);
    for (std::int64_t row = 0; row < rows; ++row) {
        for (std::int64_t column = 0; column < columns; ++column) {
            Copy(e);
            const Vec3 offset{static_cast<double>(column) * e.columnSpacing,
                              static_cast<double>(row) * e.rowSpacing, 0};
            inner.toWorld = ocs.After(Affine::Translation(e.p[0]))
                                .After(rotation)
                                .After(Affine::Translation(offset))
                                .After(scaled);
            for (const Entity& child : block.entities) Visit(child, inner);
        }
    }
    chain_.pop_back();
}

// ---- Walking: at once when nothing waits, else queued behind the curves ----

bool Flattener::Waiting() const {
    return fitting_ && (fitting_->inFlight > 0 || !fitting_->batch->items.empty());
}

// The segments and copies spent by what is handed on and what waits; the curves waiting
// count none, so the true count is never less.
std::int64_t Flattener::SpentAtLeast() const {
    return work_ + (fitting_ ? fitting_->queuedWork : 0);
}

void Flattener::Emit(Path&& path, const Entity& e) {
    const auto n = static_cast<std::int64_t>(path.segments.size());
    if (Waiting()) {
        // Beyond the limit even without the curves waiting: settled, the limit's failure
        // comes in its place.
        if (n > limits_.maxSegments - SpentAtLeast()) {
            Settle();
        } else {
            fitting_->queuedWork += n;
            fitting_->Queue(HandedOn::Kind::Path, e.name, e.line, static_cast<std::size_t>(n))
                .path = std::move(path);
            if (fitting_->BatchFull()) Submit();
            return;
        }
    }
    HandOn(std::move(path), 0, e.name, e.line);
}

void Flattener::Skip(const Entity& e, const char* reason) {
    if (!Waiting()) return Skipped(e.name, reason);
    fitting_->Queue(HandedOn::Kind::Skip, e.name, e.line, 1).reason = reason;
    if (fitting_->BatchFull()) Submit();
}

void Flattener::Copy(const Entity& e) {
    if (Waiting()) {
        if (1 > limits_.maxSegments - SpentAtLeast()) {
            Settle();
        } else {
            ++fitting_->queuedWork;
            fitting_->Queue(HandedOn::Kind::Copy, e.name, e.line, 1);
            if (fitting_->BatchFull()) Submit();
            return;
        }
    }
    Copied(e.name, e.line);
}

void Flattener::CheckCopies(std::int64_t columns, std::int64_t rows, const Entity& e) {
    // Checked before the product, which could overflow.
    const bool beyond = columns > limits_.maxSegments || rows > limits_.maxSegments ||
                        columns * rows > limits_.maxSegments - SpentAtLeast();
    if (beyond) Settle();
    if (!Waiting()) return CopiesChecked(columns, rows, e.name, e.line);
    HandedOn& check = fitting_->Queue(HandedOn::Kind::CheckCopies, e.name, e.line, 1);
    check.columns = columns;
    check.rows = rows;
    if (fitting_->BatchFull()) Submit();
}

void Flattener::Show(Vec3 a, const Vec3* b, const std::string* text) {
    if (!Waiting()) {
        if (b) return preview_->FaceEdge(a, *b);
        if (text) return preview_->Text(a, *text);
        return preview_->Point(a);
    }
    using Kind = HandedOn::Kind;
    HandedOn& shown = fitting_->Queue(b      ? Kind::Edge
                                      : text ? Kind::Text
                                             : Kind::Point,
                                      text ? *text : std::string(), 0, 1);
    shown.a = a;
    if (b) shown.b = *b;
    if (fitting_->BatchFull()) Submit();
}

void Flattener::Fail(const std::string& message) {
    Settle();  // a failure of what waits comes first
    throw Failure(message);
}

void Flattener::Submit() {
    Fitting& f = *fitting_;
    // This thread takes the results too: it makes room before it waits for it.
    while (f.inFlight >= f.ahead) TakeOne();
    f.work.Submit([batch = std::move(f.batch), tolerance = f.tolerance, limit = f.segmentLimit] {
        for (HandedOn& item : batch->items) {
            if (item.curve) Fitting::Fit(*item.curve, tolerance, limit);
        }
        return batch;
    });
    f.batch = std::make_shared<Fitting::Batch>();
    ++f.inFlight;
}

void Flattener::TakeOne() {
    Fitting& f = *fitting_;
    const std::shared_ptr<Fitting::Batch> batch = *f.work.Take();
    --f.inFlight;
    for (HandedOn& item : batch->items) {
        switch (item.kind) {
            case HandedOn::Kind::Path:
                f.queuedWork -= static_cast<std::int64_t>(item.path.segments.size());
                HandOn(std::move(item.path), 0, item.name, item.line);
                break;
            case HandedOn::Kind::Skip:
                Skipped(item.name, item.reason);
                break;
            case HandedOn::Kind::Copy:
                --f.queuedWork;
                Copied(item.name, item.line);
                break;
            case HandedOn::Kind::CheckCopies:
                CopiesChecked(item.columns, item.rows, item.name, item.line);
                break;
            case HandedOn::Kind::Point:
                preview_->Point(item.a);
                break;
            case HandedOn::Kind::Text:
                preview_->Text(item.a, item.name);
                break;
            case HandedOn::Kind::Edge:
                preview_->FaceEdge(item.a, item.b);
                break;
            case HandedOn::Kind::Curve:
                HandOnCurve(*item.curve);
                break;
        }
    }
}

// Where the curves before it left less than it was fitted with, a curve that failed or came
// out longer than what is left is fitted again with what is left: the failure is then the one
// of fitting it in its place.
void Flattener::HandOnCurve(FittedCurve& curve) {
    const std::int64_t left = limits_.maxSegments - work_;
    const auto n = static_cast<std::int64_t>(curve.path.segments.size());
    if ((curve.error || n > left) && left != curve.maxPieces) {
        curve.maxPieces = left;
        curve.path = {};
        curve.error = nullptr;
        Fitting::Fit(curve, fitting_->tolerance, fitting_->segmentLimit);
    }
    if (curve.error) std::rethrow_exception(curve.error);
    if (!curve.supported) return Skipped(curve.entity.name, kNotYet);
    if (curve.path.segments.empty()) return Skipped(curve.entity.name, kDegenerate);
    const auto pieces = static_cast<std::int64_t>(curve.path.segments.size());
    HandOn(std::move(curve.path), pieces, curve.entity.name, curve.entity.line,
           curve.measure ? &curve.bounds : nullptr);
}

void Flattener::Settle() {
    if (!fitting_) return;
    if (!fitting_->batch->items.empty()) Submit();
    while (fitting_->inFlight > 0) TakeOne();
}

// ---- Handing on ----

void Flattener::HandOn(Path&& path, std::int64_t curvePieces, const std::string& name,
                       std::int64_t line, const Bounds* pathBounds) {
    const auto n = static_cast<std::int64_t>(path.segments.size());
    report_.curvePieces += curvePieces;
    Spend(n, name, line);
    ++report_.paths;
    report_.segments += n;
    if (bounds_) {
        if (pathBounds) {
            bounds_->Add(*pathBounds);
        } else {
            bounds_->Add(path);
        }
    }
    paths_.Add(std::move(path));
}

void Flattener::Skipped(const std::string& name, const char* reason) {
    ++report_.skipped[name][reason];
}

void Flattener::Copied(const std::string& name, std::int64_t line) {
    Spend(1, name, line);
    ++report_.blocksExpanded;
}

void Flattener::CopiesChecked(std::int64_t columns, std::int64_t rows, const std::string& name,
                              std::int64_t line) {
    // Checked before the product, which could overflow.
    if (columns > limits_.maxSegments || rows > limits_.maxSegments ||
        columns * rows > limits_.maxSegments - work_) {
        throw Failure("the " + name + " at line " + std::to_string(line) + " makes " +
                      std::to_string(columns) + " × " + std::to_string(rows) +
                      " copies, beyond the limit of " + std::to_string(limits_.maxSegments) +
                      " segments and copies (--max-segments raises it)");
    }
}

void Flattener::Spend(std::int64_t work, const std::string& name, std::int64_t line) {
    work_ += work;
    if (work_ > limits_.maxSegments) {
        throw Failure("the drawing expands to more than " + std::to_string(limits_.maxSegments) +
                      " segments and block copies, at the " + name + " at line " +
                      std::to_string(line) + " (--max-segments raises the limit)");
    }
}

}  // namespace orvalia::cam
