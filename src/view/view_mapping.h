#pragma once

#include "dxf/main_state.h"
#include "dxf/pass.h"
#include "dxf/single.h"
#include "platform/canvas.h"

namespace orvalia {

// Blank space kept around the drawing, twips.
inline constexpr double kMargin = 50;

// The view mapping from drawing coordinates to canvas twips, in double precision: the point
// (MinX, MinY) lies 50 twips right of the left edge and 50 twips above the bottom; drawing y
// grows upwards, canvas y downwards.
inline double ScreenX(const Main& state, double x) {
    return static_cast<double>(state.DisplayScale) * (x - static_cast<double>(state.MinX)) +
           kMargin;
}
inline double ScreenY(const Main& state, const Canvas& canvas, double y) {
    return static_cast<double>(canvas.Height()) -
           static_cast<double>(state.DisplayScale) * (y - static_cast<double>(state.MinY)) -
           kMargin;
}

// Drawing through the mapping; every value is rounded to single precision at the hand-over,
// and one that does not fit is a Failure.
inline void DrawMappedLine(Pass& pass, double x1, double y1, double x2, double y2) {
    const Main& s = pass.state;
    const Canvas& c = pass.canvas;
    const float sx1 = ToSingle(ScreenX(s, x1), "canvas x");
    const float sy1 = ToSingle(ScreenY(s, c, y1), "canvas y");
    const float sx2 = ToSingle(ScreenX(s, x2), "canvas x");
    const float sy2 = ToSingle(ScreenY(s, c, y2), "canvas y");
    pass.canvas.DrawLine(sx1, sy1, sx2, sy2);
}

}  // namespace orvalia
