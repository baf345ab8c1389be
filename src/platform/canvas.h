#pragma once

#include <string_view>

namespace orvalia {

// The picture area that every pass draws on. Coordinates are twips from the top-left corner
// of the drawing area, x to the right and y downwards; angles are radians, 0 pointing right
// and pi/2 up the screen. Figures are drawn in the one drawing colour, one pixel wide. The
// canvas keeps a current position that DrawLine and PrintText move.
class Canvas {
  public:
    virtual ~Canvas() = default;

    // The segment from (x1, y1) to (x2, y2), both ends included; equal ends draw one dot.
    // The current position becomes (x2, y2).
    virtual void DrawLine(float x1, float y1, float x2, float y2) = 0;
    // Part of the circle around (cx, cy), counter-clockwise on the screen from `start` to
    // `end`, through angle 0 when end < start.
    virtual void DrawArc(float cx, float cy, float r, float start, float end) = 0;
    virtual void DrawCircle(float cx, float cy, float r) = 0;
    // The text with its upper-left corner at the current position, which then moves to the
    // left edge, one text line down.
    virtual void PrintText(std::string_view text) = 0;
    // Erases the picture; the current position returns to (0, 0).
    virtual void ClearCanvas() = 0;
    // A rapid move of the tool from one cut to the next, drawn dashed and lighter than the
    // cuts; the current position stays. Only the cam road's preview draws these, so a canvas
    // that has no use for them may leave them out.
    virtual void DrawRapid(float x1, float y1, float x2, float y2) {
        static_cast<void>(x1), static_cast<void>(y1), static_cast<void>(x2), static_cast<void>(y2);
    }

    // Outer size and position of the picture area, twips.
    virtual float Width() const = 0;
    virtual float Height() const = 0;
    virtual float Left() const = 0;
    virtual float Top() const = 0;
};

}  // namespace orvalia
