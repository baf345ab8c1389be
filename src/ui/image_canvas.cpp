#include "ui/image_canvas.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cmath>

#include "ui/drawing_text.h"

namespace orvalia {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Far outside the image but well inside what the raster engine handles without trouble.
constexpr double kLimit = 1e7;

// A side of the image at most: 8192 pixels (a quarter of a gigabyte for a square picture).
constexpr double kMaxPixels = 8192;

// Lines drawn to one call at most: enough to spend the painter's set-up on many lines, few
// enough to stay in the cache.
constexpr std::size_t kBatch = 1024;  // figures or dots

// How far the Bézier curves that stand for an arc stray outside its circle, as a share of the
// radius: under 3e-4 for the quarter circles the raster engine approximates; taken larger.
constexpr double kCurveBulge = 1e-3;

// Tiles a figure marks for a look after the flush at most. The small figures are the many that
// blacken a picture; the tiles of a larger one are left unknown, which only costs a chance to
// leave figures out, where marking them all would cost more than the figure's drawing.
constexpr int kTouchedAtMost = 64;

// Distinct texts kept laid out at most; a drawing of more starts the collection again.
constexpr std::size_t kLaidOutTexts = 4096;

double Pixels(double twips) {
    return std::clamp(twips / kTwipsPerPixel, -kLimit, kLimit);
}

int PixelCount(float twips) {
    return static_cast<int>(std::clamp(std::ceil(twips / kTwipsPerPixel), 1.0, kMaxPixels));
}

}  // namespace

ImageCanvas::ImageCanvas(float widthTwips, float heightTwips, qreal devicePixelRatio)
    : width_(widthTwips), height_(heightTwips), ratio_(devicePixelRatio) {
    Rebuild(ratio_);
}

ImageCanvas::~ImageCanvas() = default;

// The image only grows: a picture area made smaller and then larger again shows what was
// drawn in the part that was out of sight meanwhile, as a persistent picture should.
void ImageCanvas::Rebuild(qreal ratio) {
    Flush();
    painter_.reset();
    const bool sameRatio = ratio == ratio_ && !image_.isNull();
    const int w =
        std::max(static_cast<int>(PixelCount(width_) * ratio), sameRatio ? image_.width() : 0);
    const int h =
        std::max(static_cast<int>(PixelCount(height_) * ratio), sameRatio ? image_.height() : 0);
    QImage next(w, h, QImage::Format_RGB32);
    next.setDevicePixelRatio(ratio);
    next.fill(Qt::white);
    if (!image_.isNull()) {
        QPainter copy(&next);
        copy.drawImage(QPointF(0, 0), image_);
    }
    image_ = std::move(next);
    ratio_ = ratio;
    ForgetTiles();
}

void ImageCanvas::SetGeometry(float left, float top, float width, float height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (PixelCount(width) * ratio_ > image_.width() ||
        PixelCount(height) * ratio_ > image_.height()) {
        Rebuild(ratio_);
    }
}

void ImageCanvas::SetDevicePixelRatio(qreal ratio) {
    if (ratio != ratio_) Rebuild(ratio);
}

QPainter& ImageCanvas::Painter() {
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter_->setBrush(Qt::NoBrush);
        painter_->setRenderHint(QPainter::Antialiasing, false);
    }
    return *painter_;
}

void ImageCanvas::FlushLines() {
    if (lines_.empty()) return;
    Painter().drawLines(lines_.data(), static_cast<int>(lines_.size()));
    lines_.clear();
}

void ImageCanvas::FlushCurves() {
    if (curveCount_ == 0) return;
    QPainter& painter = Painter();
    painter.strokePath(curves_, painter.pen());
    curves_.clear();
    curveCount_ = 0;
}

void ImageCanvas::FlushDots() {
    if (dots_.empty()) return;
    Painter().drawPoints(dots_.data(), static_cast<int>(dots_.size()));
    dots_.clear();
}

void ImageCanvas::Flush() {
    FlushLines();
    FlushCurves();
    FlushDots();
    LookAtTouchedTiles();
}

void ImageCanvas::AddDot(QPointF at) {
    if (dots_.size() >= kBatch) Flush();
    dots_.push_back(at);
}

bool ImageCanvas::TilesUnder(const QRectF& box, double reach, TileSpan& span) const {
    const double left = (box.left() - reach) * ratio_, right = (box.right() + reach) * ratio_;
    const double top = (box.top() - reach) * ratio_, bottom = (box.bottom() + reach) * ratio_;
    const double w = image_.width(), h = image_.height();
    if (!(right >= 0 && left < w && bottom >= 0 && top < h)) return false;  // NaN too
    auto tile = [](double pixel, double size) {
        return static_cast<int>(std::clamp(pixel, 0.0, size - 1)) / kTile;
    };
    span = {tile(left, w), tile(top, h), tile(right, w), tile(bottom, h)};
    return true;
}

bool ImageCanvas::Unchanging(const QRectF& box, double reach) {
    TileSpan span;
    if (!TilesUnder(box, reach, span)) return true;
    for (int y = span.y0; y <= span.y1; ++y) {
        const Tile* row = tiles_.data() + static_cast<std::size_t>(y) * tilesX_;
        for (int x = span.x0; x <= span.x1; ++x) {
            if (row[x] != Tile::Black) {
                const int tiles = (span.x1 - span.x0 + 1) * (span.y1 - span.y0 + 1);
                if (tiles <= kTouchedAtMost) Touch(span, false);
                return false;
            }
        }
    }
    return true;
}

void ImageCanvas::Touch(const TileSpan& span, bool evenBlack) {
    for (int y = span.y0; y <= span.y1; ++y) {
        Tile* row = tiles_.data() + static_cast<std::size_t>(y) * tilesX_;
        for (int x = span.x0; x <= span.x1; ++x) {
            if (row[x] == Tile::Open || (evenBlack && row[x] == Tile::Black)) {
                row[x] = Tile::Touched;
                touched_.push_back(y * tilesX_ + x);
            }
        }
    }
}

void ImageCanvas::LookAtTouchedTiles() {
    const int w = image_.width(), h = image_.height();
    for (const int index : touched_) {
        const int x0 = index % tilesX_ * kTile, y0 = index / tilesX_ * kTile;
        const int x1 = std::min(x0 + kTile, w), y1 = std::min(y0 + kTile, h);
        bool black = true;
        for (int y = y0; y < y1 && black; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
            for (int x = x0; x < x1; ++x) {
                if (qRed(line[x]) | qGreen(line[x]) | qBlue(line[x])) {
                    black = false;
                    break;
                }
            }
        }
        tiles_[static_cast<std::size_t>(index)] = black ? Tile::Black : Tile::Open;
    }
    touched_.clear();
}

void ImageCanvas::ForgetTiles() {
    tilesX_ = (image_.width() + kTile - 1) / kTile;
    tilesY_ = (image_.height() + kTile - 1) / kTile;
    tiles_.assign(static_cast<std::size_t>(tilesX_) * tilesY_, Tile::Open);
    touched_.clear();
}

QImage ImageCanvas::Image() {
    Flush();
    painter_.reset();  // finish pending painting
    const int w = static_cast<int>(PixelCount(width_) * ratio_);
    const int h = static_cast<int>(PixelCount(height_) * ratio_);
    if (w == image_.width() && h == image_.height()) return image_;
    return image_.copy(0, 0, w, h);
}

void ImageCanvas::DrawLine(float x1, float y1, float x2, float y2) {
    const QPointF a(Pixels(x1), Pixels(y1));
    const QPointF b(Pixels(x2), Pixels(y2));
    x_ = x2;
    y_ = y2;
    // Off the image nothing would be drawn; a zoomed view leaves most of a drawing there.
    if (Unchanging(QRectF(a, b).normalized())) return;
    if (a == b) {
        AddDot(a);
    } else {
        if (lines_.size() >= kBatch) Flush();
        lines_.emplace_back(a, b);
    }
}

// A rapid move: dashed and grey, so that the tour shows without being taken for a cut.
void ImageCanvas::DrawRapid(float x1, float y1, float x2, float y2) {
    const QPointF a(Pixels(x1), Pixels(y1));
    const QPointF b(Pixels(x2), Pixels(y2));
    if (a == b) return;
    Flush();  // what was drawn before stays beneath
    QPainter& painter = Painter();
    const QPen cut = painter.pen();
    painter.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawLine(a, b);
    painter.setPen(cut);
    TileSpan span;
    if (TilesUnder(QRectF(a, b).normalized(), kPenReach, span)) Touch(span, true);
}

// Angles outside 0..2pi are reduced by whole turns. Equal angles, and a span of a whole turn
// or more (a DXF arc from 0 to 360 degrees arrives as 0 and a hair above 2pi), give the full
// circle: it is what a machine cuts for an arc block that ends where it starts. A radius of 0
// is a dot at the centre, a negative radius counts as its size.
void ImageCanvas::DrawArc(float cx, float cy, float r, float start, float end) {
    if (!std::isfinite(start) || !std::isfinite(end)) return;
    const double raw = static_cast<double>(end) - start;
    double s = std::fmod(static_cast<double>(start), kTwoPi);
    double e = std::fmod(static_cast<double>(end), kTwoPi);
    if (s < 0) s += kTwoPi;
    if (e < 0) e += kTwoPi;
    double span = e - s;
    if (span < 0) span += kTwoPi;
    if (span == 0 || raw >= kTwoPi - 1e-6) span = kTwoPi;
    const double radius = std::fabs(static_cast<double>(r));
    const double px = Pixels(radius);
    const QPointF centre(Pixels(cx), Pixels(cy));
    if (px < 0.5) {
        if (!Unchanging(QRectF(centre, centre))) AddDot(centre);
        return;
    }
    const QRectF box(centre.x() - px, centre.y() - px, 2 * px, 2 * px);
    if (Unchanging(box, kPenReach + px * kCurveBulge)) return;
    // Qt counts sixteenths of a degree, counter-clockwise on the screen.
    const int startSixteenths = static_cast<int>(std::lround(s * 180 / M_PI * 16));
    const int spanSixteenths = std::max(1, static_cast<int>(std::lround(span * 180 / M_PI * 16)));
    // What QPainter::drawArc strokes, collected with the arcs that follow.
    if (curveCount_ >= kBatch) Flush();
    curves_.arcMoveTo(box, startSixteenths / 16.0);
    curves_.arcTo(box, startSixteenths / 16.0, spanSixteenths / 16.0);
    ++curveCount_;
}

void ImageCanvas::DrawCircle(float cx, float cy, float r) {
    const double px = Pixels(std::fabs(static_cast<double>(r)));
    const QPointF centre(Pixels(cx), Pixels(cy));
    if (px < 0.5) {
        if (!Unchanging(QRectF(centre, centre))) AddDot(centre);
        return;
    }
    const QRectF box(centre.x() - px, centre.y() - px, 2 * px, 2 * px);
    if (Unchanging(box, kPenReach + px * kCurveBulge)) return;
    // The raster engine draws a circle whose box lies on whole pixels by the midpoint
    // algorithm, every other one as the four curves that addEllipse makes: only those join
    // the path.
    QPainter& painter = Painter();
    const QRectF device = painter.transform().mapRect(box);
    if (device == QRectF(device.toRect())) {
        painter.drawEllipse(box);
        return;
    }
    if (curveCount_ >= kBatch) Flush();
    curves_.addEllipse(box);
    ++curveCount_;
}

void ImageCanvas::PrintText(std::string_view text) {
    QPainter& painter = Painter();
    const QFontMetricsF metrics(painter.font());
    if (!text.empty()) {
        if (texts_.size() >= kLaidOutTexts) texts_.clear();
        auto [at, fresh] = texts_.try_emplace(std::string(text));
        if (fresh) {
            at->second.setText(DrawingText(text));
            at->second.setTextFormat(Qt::PlainText);
            at->second.setPerformanceHint(QStaticText::AggressiveCaching);
            at->second.prepare(painter.transform(), painter.font());
        }
        painter.drawStaticText(QPointF(Pixels(x_), Pixels(y_)), at->second);
    }
    x_ = 0;
    y_ += metrics.lineSpacing() * kTwipsPerPixel;
}

void ImageCanvas::ClearCanvas() {
    // What is collected would be painted over at once.
    lines_.clear();
    curves_.clear();
    curveCount_ = 0;
    dots_.clear();
    Painter().fillRect(QRectF(0, 0, image_.width(), image_.height()), Qt::white);
    ForgetTiles();
    x_ = 0;
    y_ = 0;
}

}  // namespace orvalia
