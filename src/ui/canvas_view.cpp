/*
 * Shows the canvas's image and turns mouse input into navigation calls. Each paint asks the canvas
 * for its image at the screen's density and draws it moved by shift_. A drag only slides that
 * finished picture; the drag callback runs once, on release.
 */
#include "ui/canvas_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/image_canvas.h"

namespace orvalia {

namespace {
// The dpi at which the canvas's 15 twips are one pixel.
constexpr qreal kCanvasDpi = 1440 / kTwipsPerPixel;
// A wheel reports eighths of a degree, 15 degrees to the step.
constexpr int kEighthsPerStep = 120;

bool Pans(Qt::MouseButtons buttons) {
    return buttons & (Qt::LeftButton | Qt::MiddleButton);
}
}  // namespace

CanvasView::CanvasView(ImageCanvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    // Qt no longer clears the background, so paintEvent must fill its rectangle itself: a drag
    // uncovers strips that the image does not reach.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

qreal CanvasView::ImageRatio() const {
    // At 120 dpi and a device pixel ratio of 2 this gives 2 * 120 / 96 = 2.5, the same as
    // paintEvent's zoom of 1.25 times the ratio.
    return devicePixelRatioF() * logicalDpiX() / kCanvasDpi;
}

void CanvasView::paintEvent(QPaintEvent* event) {
    canvas_.SetDevicePixelRatio(ImageRatio());  // a no-op unless the screen changed
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    // The shift is in widget pixels, so it goes before the scale, which would otherwise stretch
    // it.
    painter.translate(shift_);
    const qreal zoom = logicalDpiX() / kCanvasDpi;
    painter.scale(zoom, zoom);
    painter.drawImage(QPointF(0, 0), canvas_.Image());
}

void CanvasView::wheelEvent(QWheelEvent* event) {
    wheelEighths_ += event->angleDelta().y();
    // The division truncates toward zero: 100 and then 50 eighths give one step and leave 30,
    // while -150 gives -1 and leaves -30.
    const int steps = wheelEighths_ / kEighthsPerStep;
    if (steps != 0 && navigation_.wheel) {
        wheelEighths_ -= steps * kEighthsPerStep;
        navigation_.wheel(event->position(), steps);
    }
    event->accept();
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    if (Pans(event->button())) pressed_ = event->position();
    event->accept();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (navigation_.hover) navigation_.hover(event->position());
    if (pressed_ && Pans(event->buttons())) {
        // Measured from the press, not from the last move, so rounding errors do not add up.
        shift_ = (event->position() - *pressed_).toPoint();
        update();
    }
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || !Pans(event->button())) return;
    const QPointF from = *pressed_;
    const QPointF to = event->position();
    pressed_.reset();
    // A click is no drag: the hand shakes by a few pixels.
    if ((to - from).manhattanLength() >= QApplication::startDragDistance() && navigation_.drag) {
        navigation_.drag(from, to);
    }
    shift_ = {};
    update();
}

void CanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (navigation_.hover) navigation_.hover(std::nullopt);
}

}  // namespace orvalia
