#pragma once

#include <QPoint>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

namespace orvalia {

class ImageCanvas;

// The picture area: shows the canvas's persistent image, so what is drawn survives being
// covered and uncovered. The image is kept at the screen's pixel density, so lines stay sharp
// on a high-density screen. The mouse navigates: the wheel, a drag with the left or middle
// button, and the position under it, each handed on in the widget's pixels.
class CanvasView final : public QWidget {
  public:
    CanvasView(ImageCanvas& canvas, QWidget* parent);

    // The canvas draws 15 twips to its own pixel; the view shows it at the screen's logical dpi
    // and device pixel ratio.
    qreal ImageRatio() const;

    struct Navigation {
        std::function<void(QPointF at, double steps)> wheel;   // steps > 0: away from the user
        std::function<void(QPointF from, QPointF to)> drag;    // once the button is released
        std::function<void(std::optional<QPointF> at)> hover;  // nullopt: the mouse left
    };
    void SetNavigation(Navigation navigation) { navigation_ = std::move(navigation); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    ImageCanvas& canvas_;
    Navigation navigation_;
    std::optional<QPointF> pressed_;  // where a drag began
    QPoint shift_;                    // how far the picture follows the drag until it is replotted
    int wheelEighths_ = 0;            // a wheel turned in part of a step, as touchpads do
};

}  // namespace orvalia
