/*
 * Paints a bar from two fields, which Show and Finish set before repainting: whether it is active
 * and the fraction, if known. paintEvent reads both and draws nothing while idle.
 */
#include "ui/progress_indicator.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace orvalia {

ProgressIndicator::ProgressIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("progress"));
    setToolTip(QStringLiteral("Part of the drawing read"));
}

QSize ProgressIndicator::sizeHint() const {
    return {fontMetrics().horizontalAdvance(QLatin1Char('0')) * 16, fontMetrics().height()};
}

void ProgressIndicator::Show(std::optional<double> fraction) {
    active_ = true;
    fraction_ = fraction;
    repaint();
}

void ProgressIndicator::Finish() {
    active_ = false;
    fraction_.reset();
    repaint();
}

void ProgressIndicator::paintEvent(QPaintEvent*) {
    if (!active_) return;  // the status bar's ground shows through
    QPainter painter(this);
    // The outline reaches one pixel past the rectangle's width, so the right edge is pulled in: a
    // widget 100 wide gives a frame of 99 with 98 to fill inside.
    const QRect frame = rect().adjusted(0, 2, -1, -3);
    const QColor bar = palette().color(QPalette::Highlight);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(frame);
    const QRect inside = frame.adjusted(1, 1, 0, 0);
    // The clamp keeps a fraction above 1 within the frame; 0.5 of 98 pixels fills 49.
    if (fraction_) {
        const int filled =
            static_cast<int>(std::lround(std::clamp(*fraction_, 0.0, 1.0) * inside.width()));
        painter.fillRect(inside.x(), inside.y(), filled, inside.height(), bar);
    } else {
        painter.fillRect(inside, QBrush(bar, Qt::BDiagPattern));
    }
}

}  // namespace orvalia
