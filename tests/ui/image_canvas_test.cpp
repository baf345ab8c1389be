// The image canvas draws many lines, arcs and circles to one call and leaves out figures that
// fall on parts of the picture already black; the picture must be the one that drawing each
// figure by its own call makes, pixel for pixel.

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>

#include "commands/commands.h"
#include "support/test_support.h"
#include "ui/drawing_text.h"
#include "ui/image_canvas.h"
#include "view/plot_pass.h"
#include "window_fixture.h"

namespace orvalia::testing {
namespace {

// Every figure by its own QPainter call, as a plain plot draws: the yardstick.
class OneCallCanvas final : public Canvas {
  public:
    OneCallCanvas(float width, float height, qreal ratio = 1)
        : width_(width),
          height_(height),
          image_(static_cast<int>(Size(width) * ratio), static_cast<int>(Size(height) * ratio),
                 QImage::Format_RGB32) {
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::white);
        painter_.begin(&image_);
        painter_.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    }
    void DrawLine(float x1, float y1, float x2, float y2) override {
        const QPointF a(Px(x1), Px(y1)), b(Px(x2), Px(y2));
        if (a == b)
            painter_.drawPoint(a);
        else
            painter_.drawLine(a, b);
        x_ = x2, y_ = y2;
    }
    void DrawArc(float cx, float cy, float r, float start, float end) override {
        if (!std::isfinite(start) || !std::isfinite(end)) return;
        constexpr double kTwoPi = 6.283185307179586;
        const double raw = static_cast<double>(end) - start;
        double s = std::fmod(static_cast<double>(start), kTwoPi);
        double e = std::fmod(static_cast<double>(end), kTwoPi);
        if (s < 0) s += kTwoPi;
        if (e < 0) e += kTwoPi;
        double span = e - s;
        if (span < 0) span += kTwoPi;
        if (span == 0 || raw >= kTwoPi - 1e-6) span = kTwoPi;
        const double px = Px(std::fabs(static_cast<double>(r)));
        const QPointF c(Px(cx), Px(cy));
        if (px < 0.5) {
            painter_.drawPoint(c);
            return;
        }
        painter_.drawArc(QRectF(c.x() - px, c.y() - px, 2 * px, 2 * px),
                         static_cast<int>(std::lround(s * 180 / M_PI * 16)),
                         std::max(1, static_cast<int>(std::lround(span * 180 / M_PI * 16))));
    }
    void DrawCircle(float cx, float cy, float r) override {
        const double px = Px(std::fabs(static_cast<double>(r)));
        const QPointF c(Px(cx), Px(cy));
        if (px < 0.5)
            painter_.drawPoint(c);
        else
            painter_.drawEllipse(c, px, px);
    }
    void PrintText(std::string_view text) override {
        const QFontMetricsF metrics(painter_.font());
        if (!text.empty()) {
            painter_.drawText(QPointF(Px(x_), Px(y_) + metrics.ascent()), DrawingText(text));
        }
        x_ = 0;
        y_ += metrics.lineSpacing() * kTwipsPerPixel;
    }
    void ClearCanvas() override {
        painter_.fillRect(image_.rect(), Qt::white);
        x_ = y_ = 0;
    }
    void DrawRapid(float x1, float y1, float x2, float y2) override {
        const QPointF a(Px(x1), Px(y1)), b(Px(x2), Px(y2));
        if (a == b) return;
        const QPen cut = painter_.pen();
        painter_.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
        painter_.drawLine(a, b);
        painter_.setPen(cut);
    }
    float Width() const override { return width_; }
    float Height() const override { return height_; }
    float Left() const override { return 0; }
    float Top() const override { return 0; }

    QImage Image() {
        painter_.end();
        return image_;
    }

  private:
    static int Size(float twips) { return static_cast<int>(std::ceil(twips / kTwipsPerPixel)); }
    static double Px(double twips) { return std::clamp(twips / kTwipsPerPixel, -1e7, 1e7); }
    float width_, height_;
    QImage image_;
    QPainter painter_;
    double x_ = 0, y_ = 0;
};

// The plot of `dxf` on `canvas`, at the scale the analysis proposes for the window's canvas.
void Plot(const std::string& dxf, Canvas& canvas) {
    Main state;
    FakeWindow window;
    InMemoryFiles files(dxf);
    Session session{state, window, canvas, files};
    if (!OpenDrawing(session, "drawing.dxf").empty()) return;
    RunPass(session, Button::cmdPLOT, cmdPLOT_Click);
    // And once more over it, zoomed in around a corner, as navigation would.
    window.SetText(TextBox::TextScaling, std::to_string(state.DisplayScale * 3));
    RunPass(session, Button::cmdPLOT, cmdPLOT_Click);
}

TEST(ImageCanvas, BatchedDrawingGivesThePixelsOfOneCallPerFigure) {
    std::vector<std::filesystem::path> drawings;
    for (const char* folder : {ORVALIA_EXAMPLES, ORVALIA_CORPUS "/real-crlf"}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            drawings.push_back(entry.path());
        }
    }
    ASSERT_GE(drawings.size(), 3u);
    int compared = 0;
    for (const auto& path : drawings) {
        SCOPED_TRACE(path.string());
        const std::string dxf = ReadFile(path.string());
        ImageCanvas batched(7212, 4812);
        OneCallCanvas plain(7212, 4812);
        Plot(dxf, batched);
        Plot(dxf, plain);
        const QImage expected = plain.Image();
        const QImage got = batched.Image().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), expected.size());
        int different = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x)
                different += got.pixel(x, y) != expected.pixel(x, y);
        }
        EXPECT_EQ(different, 0);
        QImage white(expected.size(), expected.format());
        white.fill(Qt::white);
        compared += expected != white;
    }
    EXPECT_GE(compared, static_cast<int>(drawings.size()) / 2);  // most of them draw something
}

TEST(ImageCanvas, EveryKindOfFigureAndAClearInBetween) {
    // Runs of lines, dots, arcs and circles mixed, whole-pixel and off-pixel circles, texts
    // repeated, and a clear that throws away what is not drawn yet.
    ImageCanvas batched(7212, 4812);
    OneCallCanvas plain(7212, 4812);
    for (Canvas* canvas : {static_cast<Canvas*>(&batched), static_cast<Canvas*>(&plain)}) {
        canvas->DrawLine(0, 0, 3000, 2000);
        canvas->ClearCanvas();
        for (int i = 0; i < 3000; ++i) {
            const float x = static_cast<float>(i % 400) * 17.5f;
            const float y = static_cast<float>(i / 400) * 600 + 30;
            switch (i % 7) {
                case 0:
                    canvas->DrawLine(x, y, x + 300, y + 250);
                    break;
                case 1:
                    canvas->DrawLine(x, y, x, y);
                    break;
                case 2:
                    canvas->DrawArc(x, y, 200, 0.3f, 4.0f);
                    break;
                case 3:
                    canvas->DrawCircle(x, y, 150);
                    break;  // 10 pixels: whole
                case 4:
                    canvas->DrawCircle(x + 7, y + 3, 101.5f);
                    break;  // off the pixels
                case 5:
                    canvas->PrintText(i % 2 ? "A1" : "Bore 12");
                    break;
                default:
                    canvas->DrawArc(x, y, 3, 1, 1);
                    break;  // a dot
            }
        }
    }
    EXPECT_EQ(batched.Image().convertToFormat(QImage::Format_RGB32), plain.Image());
}

// A block of the picture hatched solid black, twips: figures inside it change nothing.
void Hatch(Canvas& canvas, float left, float top, float size) {
    for (float y = top; y <= top + size; y += 7.5f) canvas.DrawLine(left, y, left + size, y);
}

// Figures of every kind inside, across and beside the hatched block at (1500, 1500).
void FiguresAround(Canvas& canvas, int seed, bool texts = true) {
    for (int i = 0; i < 600; ++i) {
        const float x = 1200 + static_cast<float>((i * 37 + seed) % 2400);
        const float y = 1200 + static_cast<float>((i * 53 + seed * 7) % 2400);
        switch (i % 6) {
            case 0:
                canvas.DrawLine(x, y, x + 450, y + 120);
                break;
            case 1:
                canvas.DrawLine(x, y, x, y);
                break;
            case 2:
                canvas.DrawArc(x, y, 90 + static_cast<float>(i % 40), 0.2f, 2.9f);
                break;
            case 3:
                canvas.DrawCircle(x, y, 150);  // whole pixels: the midpoint circle
                break;
            case 4:
                canvas.DrawCircle(x + 7, y + 3, 101.5f);
                break;
            default:
                canvas.DrawLine(x, y, x, y);
                if (texts) canvas.PrintText(i % 4 ? "A1" : "Bore 12");
                break;
        }
    }
}

// Short lines, dots, arcs and circles at every tenth of a pixel from two pixels outside to
// twelve inside the edges of the hatched block at (1500, 1500): wherever the edges of the parts
// known to be black lie, some figures lie just inside them, where the pen may reach past.
void FiguresAtTheEdges(Canvas& canvas) {
    constexpr float kLow = 1500, kHigh = 3300, kPixel = kTwipsPerPixel;
    for (int i = -20; i <= 120; ++i) {
        const float d = -static_cast<float>(i) * kPixel / 10;
        const float along = 1700 + static_cast<float>(i + 20) * 10;
        for (const float edge : {kLow - d, kHigh + d}) {
            canvas.DrawLine(edge, along, edge, along + 20);  // along the left and right edges
            canvas.DrawLine(along, edge, along + 20, edge);  // the top and bottom
            canvas.DrawLine(edge, along + 40, edge, along + 40);
            canvas.DrawLine(edge - 40, along, edge + 40, along + 40);
            canvas.DrawArc(edge - 45, along, 45, 5.5f, 0.8f);
            canvas.DrawCircle(along, edge + 46, 46);
        }
    }
}

// Runs draw(canvas, show) on both canvases and compares their pictures whole; show() hands
// out the batched canvas's picture as the window shows it while a pass runs.
template <class Draw>
void ExpectSamePicture(Draw&& draw, qreal ratio = 1) {
    ImageCanvas batched(7212, 4812, ratio);
    OneCallCanvas plain(7212, 4812, ratio);
    draw(static_cast<Canvas&>(batched), [&] { (void)batched.Image(); });
    draw(static_cast<Canvas&>(plain), [] {});
    const QImage expected = plain.Image();
    const QImage got = batched.Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got, expected);
    QImage white(expected.size(), expected.format());
    white.fill(Qt::white);
    EXPECT_NE(expected, white);
}

TEST(ImageCanvas, FiguresOverABlackPartLeaveItAsOneCallPerFigureDoes) {
    // Texts laid out for a scaled painter differ from drawText's by a shade here and there,
    // whatever else is drawn: the second picture has none.
    struct Case {
        const char* what;
        qreal ratio;
        bool texts;
    };
    for (const Case& c :
         {Case{"one pixel to the pixel", 1, true}, Case{"two pixels to the pixel", 2, false}}) {
        SCOPED_TRACE(c.what);
        ExpectSamePicture(
            [&](Canvas& canvas, auto show) {
                Hatch(canvas, 1500, 1500, 1800);
                show();
                FiguresAround(canvas, 1, c.texts);
                FiguresAtTheEdges(canvas);
                Hatch(canvas, 3900, 300, 900);  // a second block after the first is known
                show();
                FiguresAround(canvas, 2, c.texts);
            },
            c.ratio);
    }
}

TEST(ImageCanvas, AGreyRapidOverABlackPartIsDrawnOverAgainByFiguresThatFollow) {
    ExpectSamePicture([](Canvas& canvas, auto show) {
        Hatch(canvas, 1500, 1500, 1800);
        show();
        FiguresAround(canvas, 1);
        for (float y = 1600; y < 3200; y += 200) canvas.DrawRapid(1400, y, 3400, y + 300);
        FiguresAround(canvas, 3);
    });
}

TEST(ImageCanvas, AClearForgetsWhereThePictureWasBlack) {
    ExpectSamePicture([](Canvas& canvas, auto show) {
        Hatch(canvas, 1500, 1500, 1800);
        show();
        FiguresAround(canvas, 1);
        canvas.ClearCanvas();
        FiguresAround(canvas, 4);
    });
}

}  // namespace
}  // namespace orvalia::testing
