/*
 * Draws toolpath segments and preview items on a canvas as they arrive, placing them by the scale
 * and origin held in the shared main state. A path is drawn first and then moved on to the next
 * sink, so the preview can sit inside a chain. Rapids start from a remembered position, which
 * makes the order of the paths matter. A second sink draws face edges alone, once per projection.
 */
#include "commands/cam_preview.h"

#include <cmath>
#include <numbers>

#include "dxf/single.h"
#include "view/view_mapping.h"

namespace orvalia {

namespace {

// The canvas takes angles from 0 to 2π.
double CanvasAngle(cam::Point centre, cam::Point p) {
    // atan2 gives -π to π: a point straight below the centre gives -π/2, which becomes 3π/2.
    double a = std::atan2(p.y - centre.y, p.x - centre.x);
    if (a < 0) a += 2 * std::numbers::pi;
    return a;
}

}  // namespace

void CanvasPreview::Line(double x1, double y1, double x2, double y2) {
    // Converted before the call, so that a coordinate no single can hold fails with nothing of
    // this line drawn.
    const float sx1 = ToSingle(ScreenX(state_, x1), "canvas x");
    const float sy1 = ToSingle(ScreenY(state_, canvas_, y1), "canvas y");
    const float sx2 = ToSingle(ScreenX(state_, x2), "canvas x");
    const float sy2 = ToSingle(ScreenY(state_, canvas_, y2), "canvas y");
    canvas_.DrawLine(sx1, sy1, sx2, sy2);
}

void CanvasPreview::Add(cam::Path&& path) {
    if (rapids_ && !path.segments.empty()) {
        const cam::Point to = path.segments.front().start;
        // A move of no length (a path that starts where the last one ended) is not drawn.
        if (!(to == at_))
            canvas_.DrawRapid(ToSingle(ScreenX(state_, at_.x), "canvas x"),
                              ToSingle(ScreenY(state_, canvas_, at_.y), "canvas y"),
                              ToSingle(ScreenX(state_, to.x), "canvas x"),
                              ToSingle(ScreenY(state_, canvas_, to.y), "canvas y"));
        // Updated even when no rapid was drawn; an empty path leaves the position alone.
        at_ = path.segments.back().end;
    }
    for (const cam::Segment& s : path.segments) {
        if (s.kind == cam::Segment::Kind::Line) {
            Line(s.start.x, s.start.y, s.end.x, s.end.y);
            continue;
        }
        // Drawing y grows upwards and canvas y downwards, so a counter-clockwise arc of the
        // drawing is one on the screen too.
        const double dx = s.start.x - s.centre.x;
        const double dy = s.start.y - s.centre.y;
        const double r = std::sqrt(dx * dx + dy * dy);
        const float cx = ToSingle(ScreenX(state_, s.centre.x), "canvas x");
        const float cy = ToSingle(ScreenY(state_, canvas_, s.centre.y), "canvas y");
        const float sr = ToSingle(static_cast<double>(state_.DisplayScale) * r, "canvas radius");
        const double a = CanvasAngle(s.centre, s.start);
        const double b = CanvasAngle(s.centre, s.end);
        // The canvas gets the counter-clockwise sweep, so a clockwise arc swaps its ends: one from
        // π/2 to 0 is passed as 0 to π/2. The angles are not sorted, so an arc across angle 0 has
        // the larger one first.
        canvas_.DrawArc(cx, cy, sr, static_cast<float>(s.ccw ? a : b),
                        static_cast<float>(s.ccw ? b : a));
    }
    // Comes last, because the segments can no longer be relied on here after the move.
    if (next_) next_->Add(std::move(path));
}

void CanvasPreview::Text(cam::Vec3 at, const std::string& text) {
    // As the exact road does: a dot moves the current position to the text's corner.
    Line(at.x, at.y, at.x, at.y);
    canvas_.PrintText(text);
}

void CanvasPreview::Point(cam::Vec3 at) {
    Line(at.x, at.y, at.x, at.y);
}

void CanvasPreview::FaceEdge(cam::Vec3 a, cam::Vec3 b) {
    Line(a.x, a.y, b.x, b.y);
}

void FaceProjections::FaceEdge(cam::Vec3 a, cam::Vec3 b) {
    const double scale = state_.DisplayScale;
    auto half = [&](double value, float min) {
        return scale * (value - static_cast<double>(min)) / 2;
    };
    const double h = canvas_.Height();
    const double halfW = canvas_.Width() / 2.0f;
    const double halfH = canvas_.Height() / 2.0f;
    auto line = [&](double x1, double y1, double x2, double y2) {
        const float sx1 = ToSingle(x1, "canvas x");
        const float sy1 = ToSingle(y1, "canvas y");
        const float sx2 = ToSingle(x2, "canvas x");
        const float sy2 = ToSingle(y2, "canvas y");
        canvas_.DrawLine(sx1, sy1, sx2, sy2);
    };
    // Shared by the two lower views. With height 1000, scale 1, MinY 0 and a margin of 50, y = 200
    // lands at 1000 - 100 - 50 = 850.
    const double ya = h - half(a.y, state_.MinY) - kMargin;
    const double yb = h - half(b.y, state_.MinY) - kMargin;
    line(half(a.x, state_.MinX), ya, half(b.x, state_.MinX), yb);
    line(halfW + half(a.z, state_.MinZ), ya, halfW + half(b.z, state_.MinZ), yb);
    // XZ stands on the middle of the canvas: with the same numbers and MinZ 0, z = 200 lands at
    // 500 - 100 - 50 = 350.
    line(half(a.x, state_.MinX), halfH - half(a.z, state_.MinZ) - kMargin, half(b.x, state_.MinX),
         halfH - half(b.z, state_.MinZ) - kMargin);
}

}  // namespace orvalia
