#include "cam/model/flatten.h"

#include <cmath>
#include <numbers>
#include <string>

#include "platform/failure.h"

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

void Flattener::OnEntity(const Entity& entity, const Drawing& drawing) {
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
            if (preview_) preview_->Point(m.Apply(e.p[0]));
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
                preview_->Text(at.Apply(e.p[0]), e.text);
            }
            return Skip(e, kPreviewOnly);
        case Kind::Face:
            if (preview_) {
                // Three corners when the fourth repeats the third.
                const int corners = e.p[3] == e.p[2] ? 3 : 4;
                for (int i = 0; i < corners; ++i) {
                    preview_->FaceEdge(m.Apply(e.p[i]), m.Apply(e.p[(i + 1) % corners]));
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
    Path path;
    path.layer = layer;
    if (!FlattenCurve(
            {e, toWorld, limits_.tolerance, limits_.maxSegments - work_, limits_.maxSegments},
            path))
        return Skip(e, kNotYet);
    if (path.segments.empty()) return Skip(e, kDegenerate);
    report_.curvePieces += static_cast<std::int64_t>(path.segments.size());
    Emit(std::move(path), e);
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
        throw Failure("the " + e.name + " at line " + std::to_string(e.line) +
                      " refers to the block \"" + Printable(e.text) +
                      "\", which the drawing does not define");
    }
    const Block& block = found->second;
    for (const Block* outer : chain_) {
        if (outer == &block) {
            throw Failure("the block \"" + Printable(block.name) + "\" inserts itself (the " +
                          e.name + " at line " + std::to_string(e.line) + ")");
        }
    }
    if (static_cast<int>(chain_.size()) >= limits_.maxDepth) {
        throw Failure("blocks nest deeper than " + std::to_string(limits_.maxDepth) + " at the " +
                      e.name + " at line " + std::to_string(e.line));
    }
    if (e.scale.x == 0 || e.scale.y == 0) return Skip(e, kDegenerate);
    // A MINSERT's copies at one place (a spacing of 0) are one copy: cut twice, a contour
    // would burn or break the tool.
    const std::int64_t columns = e.columns > 1 && e.columnSpacing != 0 ? e.columns : 1;
    const std::int64_t rows = e.rows > 1 && e.rowSpacing != 0 ? e.rows : 1;
    // Checked before the product, which could overflow.
    if (columns > limits_.maxSegments || rows > limits_.maxSegments ||
        columns * rows > limits_.maxSegments - work_) {
        throw Failure("the " + e.name + " at line " + std::to_string(e.line) + " makes " +
                      std::to_string(columns) + " × " + std::to_string(rows) +
                      " copies, beyond the limit of " + std::to_string(limits_.maxSegments) +
                      " segments and copies (--max-segments raises it)");
    }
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
            Spend(1, e);
            ++report_.blocksExpanded;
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

void Flattener::Emit(Path&& path, const Entity& e) {
    const auto n = static_cast<std::int64_t>(path.segments.size());
    Spend(n, e);
    ++report_.paths;
    report_.segments += n;
    paths_.Add(std::move(path));
}

void Flattener::Skip(const Entity& e, const char* reason) {
    ++report_.skipped[e.name][reason];
}

void Flattener::Spend(std::int64_t work, const Entity& e) {
    work_ += work;
    if (work_ > limits_.maxSegments) {
        throw Failure("the drawing expands to more than " + std::to_string(limits_.maxSegments) +
                      " segments and block copies, at the " + e.name + " at line " +
                      std::to_string(e.line) + " (--max-segments raises the limit)");
    }
}

}  // namespace orvalia::cam
