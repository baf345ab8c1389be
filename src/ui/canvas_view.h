#pragma once

#include <QWidget>

namespace orvalia {

class ImageCanvas;

// The picture area: shows the canvas's persistent image, so what is drawn survives being
// covered and uncovered. The image is kept at the screen's pixel density, so lines stay sharp
// on a high-density screen.
class CanvasView final : public QWidget {
  public:
    CanvasView(ImageCanvas& canvas, QWidget* parent);

    // The canvas draws 15 twips to its own pixel; the view shows it at the screen's logical dpi
    // and device pixel ratio.
    qreal ImageRatio() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ImageCanvas& canvas_;
};

}  // namespace orvalia
