/*
 * Computes the views for zooming, panning and fitting as plain values, then writes the chosen one
 * into the text boxes. Zoom and pan share one method: find the drawing point under the cursor,
 * then solve for the origin that puts it at the wanted position.
 */
#include "commands/navigation.h"

#include <cmath>
#include <string>

#include "dxf/analysis.h"
#include "dxf/display.h"
#include "dxf/single.h"
#include "view/view_mapping.h"

namespace orvalia {

View ViewOf(const Main& state, double canvasHeight) {
    return {state.DisplayScale, state.MinX, state.MinY, canvasHeight};
}

// With scale 2, minX 10 and a margin of 50, canvas x 250 gives (250 - 50) / 2 + 10 = 110. The
// scale must not be 0.
DrawingPoint PointAt(const View& view, CanvasPoint at) {
    // ScreenX and ScreenY solved for the drawing point.
    return {(at.x - kMargin) / view.scale + view.minX,
            (view.canvasHeight - kMargin - at.y) / view.scale + view.minY};
}

View Placing(DrawingPoint point, CanvasPoint at, double scale, double canvasHeight) {
    return {scale, point.x - (at.x - kMargin) / scale,
            point.y - (canvasHeight - kMargin - at.y) / scale, canvasHeight};
}

View ZoomedAbout(const View& view, CanvasPoint at, double factor, double canvasHeight) {
    // PointAt uses the height the old view was drawn with, Placing the new one, so the point holds
    // even if the canvas was resized. Doubling scale 2 about x = 110 at canvas x 250 gives minX =
    // 110 - 200 / 4 = 60.
    return Placing(PointAt(view, at), at, view.scale * factor, canvasHeight);
}

View Panned(const View& view, CanvasPoint from, CanvasPoint to, double canvasHeight) {
    return Placing(PointAt(view, from), to, view.scale, canvasHeight);
}

Extents ExtentsOf(const Main& state) {
    return {state.MinX, state.MinY, state.MaxX, state.MaxY};
}

View Fitted(const Extents& extents, float width, float height) {
    Main fit;
    fit.MinX = extents.minX;
    fit.MinY = extents.minY;
    fit.MaxX = extents.maxX;
    fit.MaxY = extents.maxY;
    // Can throw as the analysis does, when the scale is too large; a scale above 10 comes back
    // whole.
    FitDisplayScale(fit, width, height, ScaleRounding::ToNearest);
    return ViewOf(fit, height);
}

void ShowView(Window& window, const View& view) {
    // Checked as the plot will read them back, before any box changes.
    const float scale = ToSingle(view.scale, "the display scale");
    const float minX = ToSingle(view.minX, "MinX");
    const float minY = ToSingle(view.minY, "MinY");
    // Tests the converted value, and in this form also refuses NaN.
    if (!(scale > 0)) throw Failure("the display scale must be above 0");
    const char decimal = window.DecimalSeparator();
    // The boxes hold seven digits, so the plot may read a slightly rounded view: 1234.5678 is
    // shown as 1234.568.
    window.SetText(TextBox::TextScaling, DisplayValue(scale, decimal));
    window.SetText(TextBox::TextMinX, DisplayValue(minX, decimal));
    window.SetText(TextBox::TextMinY, DisplayValue(minY, decimal));
}

}  // namespace orvalia
