#pragma once

#include <optional>

#include "dxf/main_state.h"
#include "platform/window.h"

namespace orvalia {

// What navigating the preview works on: the view of the picture as the plot drew it (the scale
// and origin of the view mapping, and the canvas height it mapped y against), and the
// positions on the canvas in twips.
struct View {
    double scale = 1;
    double minX = 0, minY = 0;
    double canvasHeight = 0;
};

struct DrawingPoint {
    double x = 0, y = 0;
};

struct CanvasPoint {
    double x = 0, y = 0;  // twips from the picture's top-left corner
};

// The view a plot over `state` draws on a canvas `canvasHeight` twips high.
View ViewOf(const Main& state, double canvasHeight);

// The drawing point that `view` shows at `at`: the view mapping inverted.
DrawingPoint PointAt(const View& view, CanvasPoint at);

// The view of scale `scale` on a canvas `canvasHeight` high that shows `point` at `at`.
View Placing(DrawingPoint point, CanvasPoint at, double scale, double canvasHeight);

// The view scaled by `factor` around `at`: the drawing point there stays put.
View ZoomedAbout(const View& view, CanvasPoint at, double factor, double canvasHeight);

// The view in which the drawing point shown at `from` is shown at `to`.
View Panned(const View& view, CanvasPoint from, CanvasPoint to, double canvasHeight);

// The drawing extents as the analysis found them, kept for fitting the view again later: the
// plot takes the view origin from the boxes into the same variables.
struct Extents {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
Extents ExtentsOf(const Main& state);

// The analysis's fit of `extents` to a canvas of width × height twips.
View Fitted(const Extents& extents, float width, float height);

// Writes the view into the scale and origin boxes as a user would type it, so that the plot
// command takes it from there. A value a box cannot show is a Failure, and then no box changes.
void ShowView(Window& window, const View& view);

}  // namespace orvalia
