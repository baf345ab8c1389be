#include "ui/canvas_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "ui/image_canvas.h"

namespace orvalia {

namespace {
// The dpi at which the canvas's 15 twips are one pixel.
constexpr qreal kCanvasDpi = 1440 / kTwipsPerPixel;
}  // namespace

CanvasView::CanvasView(ImageCanvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

qreal CanvasView::ImageRatio() const {
    return devicePixelRatioF() * logicalDpiX() / kCanvasDpi;
}

void CanvasView::paintEvent(QPaintEvent* event) {
    canvas_.SetDevicePixelRatio(ImageRatio());  // a no-op unless the screen changed
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    const qreal zoom = logicalDpiX() / kCanvasDpi;
    painter.scale(zoom, zoom);
    painter.drawImage(QPointF(0, 0), canvas_.Image());
}

}  // namespace orvalia
