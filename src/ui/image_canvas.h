#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"

namespace orvalia {

// Twips per pixel at 96 dots per inch (1440 twips to the inch).
inline constexpr double kTwipsPerPixel = 15;

// The canvas of the window and of the batch command's PNG: a persistent QImage painted in
// place, one pixel wide black lines on a white ground, the toolkit's default font for text.
// The painter stays open between calls, so drawing allocates nothing per operation. Lines,
// arcs and circles are collected into one path and stroked many to a call, dots drawn many to a
// call, always before any other operation, so the order of operations and every pixel stay as
// if each were drawn at once; figures wholly off the image are left out. Texts are laid out once.
class ImageCanvas final : public Canvas {
  public:
    ImageCanvas(float widthTwips, float heightTwips, qreal devicePixelRatio = 1);
    ~ImageCanvas() override;

    void DrawLine(float x1, float y1, float x2, float y2) override;
    void DrawArc(float cx, float cy, float r, float start, float end) override;
    void DrawCircle(float cx, float cy, float r) override;
    void PrintText(std::string_view text) override;
    void ClearCanvas() override;
    void DrawRapid(float x1, float y1, float x2, float y2) override;

    float Width() const override { return width_; }
    float Height() const override { return height_; }
    float Left() const override { return left_; }
    float Top() const override { return top_; }

    // The layout moves and sizes the picture area. The image keeps what it shows, also what
    // a smaller picture area hides for a while; new room is blank.
    void SetGeometry(float left, float top, float width, float height);
    void SetDevicePixelRatio(qreal ratio);

    // Everything drawn since the last clear, as large as the picture area is now.
    QImage Image();

  private:
    QPainter& Painter();
    // Draws what is collected: the figures (lines, arcs and circles stroked as one path, in
    // the order drawn) or the dots. Every other operation draws them first.
    void Flush();
    void FlushFigures();
    void FlushDots();
    // Whether a figure within `box` (pixels) lies wholly off the image, pen included.
    bool OffImage(const QRectF& box) const;
    void Rebuild(qreal ratio);

    float left_ = 0, top_ = 0, width_, height_;
    qreal ratio_;
    QImage image_;
    std::unique_ptr<QPainter> painter_;
    double x_ = 0, y_ = 0;  // current position, twips
    QPainterPath figures_;  // either figures_ or dots_ is empty
    std::size_t figureCount_ = 0;
    std::vector<QPointF> dots_;  // lines of no length
    // Texts as laid out for the painter's font: a drawing repeats its texts (labels, numbers).
    std::unordered_map<std::string, QStaticText> texts_;
};

}  // namespace orvalia
