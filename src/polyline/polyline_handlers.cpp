/*
 * Draws polylines and writes them as ISO blocks from the segments that WalkVertices yields. For
 * each segment BulgeArc runs first, because both the arc block and DrawSegment read its result.
 * PolylineFlags serves the walk, which tests the lowest bit for a closed polyline.
 */
#include "polyline/polyline_handlers.h"

#include <cmath>
#include <string>

#include "dxf/single.h"
#include "iso/iso_blocks.h"
#include "polyline/bulge_arc.h"
#include "polyline/vertex_walk.h"
#include "view/view_mapping.h"

namespace orvalia {

std::int32_t PolylineFlags(const GroupPair& pair) {
    const double rounded = std::nearbyint(LeadingNumber(pair.value));
    // Tested before the cast, which is undefined for a value out of range; the negated form makes
    // NaN fail too.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        throw Failure("polyline flags \"" + Printable(pair.value) + "\" at line " +
                          std::to_string(pair.line + 1) + " are out of range",
                      pair.line + 1);
    }
    return static_cast<std::int32_t>(rounded);
}

namespace {

// A straight segment is drawn from its end vertex back to its start vertex.
void DrawSegment(Pass& pass, double xs, double ys, double xe, double ye, double bulge,
                 const BulgeArcResult& arc) {
    if (bulge == 0) {
        DrawMappedLine(pass, xe, ye, xs, ys);
    } else {
        pass.canvas.DrawArc(arc.CanvasX, arc.CanvasY, arc.CanvasRadius,
                            ToSingle(arc.StartAngle, "start angle"),
                            ToSingle(arc.EndAngle, "end angle"));
    }
}

}  // namespace

void PlotPolyline(Pass& pass) {
    BulgeArcResult arc;
    WalkVertices(
        pass, [](double, double) {},
        [&](double xs, double ys, double xe, double ye, double bulge) {
            BulgeArc(pass.state, pass.canvas, xs, ys, xe, ye, bulge, arc);
            DrawSegment(pass, xs, ys, xe, ye, bulge, arc);
        });
}

void PolylineToIso(Pass& pass) {
    // A straight segment leaves the previous arc in here, and neither its block nor its drawing
    // reads it.
    BulgeArcResult arc;
    WalkVertices(
        pass, [&](double x, double y) { WriteMove(pass, " G00 ", x, y); },
        [&](double xs, double ys, double xe, double ye, double bulge) {
            BulgeArc(pass.state, pass.canvas, xs, ys, xe, ye, bulge, arc);
            // A bulge of 1 from (0, 0) to (2, 0) gives G03 with end (2, 0), I = 1 and J = 0.
            if (bulge == 0)
                WriteMove(pass, " G01 ", xe, ye);
            else
                WriteArcMove(pass, bulge > 0 ? " G03 " : " G02 ", xe, ye, arc.I, arc.J);
            DrawSegment(pass, xs, ys, xe, ye, bulge, arc);
        });
}

}  // namespace orvalia
