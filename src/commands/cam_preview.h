#pragma once

#include "cam/model/flatten.h"
#include "cam/model/path.h"
#include "dxf/main_state.h"
#include "platform/canvas.h"

namespace orvalia {

// Draws the cam road's paths and preview items on the canvas, through the exact road's view
// mapping (DisplayScale, MinX, MinY; 50 twips of margin), so the window shows what is cut.
// Arcs are drawn as arcs. Then hands each path on to `next`, if any.
class CanvasPreview final : public cam::PathSink, public cam::PreviewSink {
  public:
    CanvasPreview(const Main& state, Canvas& canvas, cam::PathSink* next)
        : state_(state), canvas_(canvas), next_(next) {}

    // From now on each path is preceded by the rapid move to its start, from `start` for the
    // first one: the tour, as the program will run it.
    void ShowRapids(cam::Point start) { rapids_ = true, at_ = start; }

    void Add(cam::Path&& path) override;
    void Text(cam::Vec3 at, const std::string& text) override;
    void Point(cam::Vec3 at) override;
    void FaceEdge(cam::Vec3 a, cam::Vec3 b) override;

  private:
    void Line(double x1, double y1, double x2, double y2);

    const Main& state_;
    Canvas& canvas_;
    cam::PathSink* next_;
    bool rapids_ = false;
    cam::Point at_;
};

// The 3DFACE pass's three views (XY, YZ, XZ at half scale), with the exact road's formula.
class FaceProjections final : public cam::PreviewSink {
  public:
    FaceProjections(const Main& state, Canvas& canvas) : state_(state), canvas_(canvas) {}
    void Text(cam::Vec3, const std::string&) override {}
    void Point(cam::Vec3) override {}
    void FaceEdge(cam::Vec3 a, cam::Vec3 b) override;

  private:
    const Main& state_;
    Canvas& canvas_;
};

}  // namespace orvalia
