#pragma once

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <cstdint>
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
// The painter stays open between calls, so drawing allocates nothing per operation. Lines are
// collected and drawn many to a call, arcs and circles stroked as one path, dots drawn many to a
// call; every pixel stays as if each figure were drawn at once (see Flush). Figures wholly off
// the image, or wholly over a part of it that is black already, are left out. Texts are laid
// out once.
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
    // Draws what is collected: the lines, the curves (arcs and circles stroked as one path)
    // and the dots. Figures are drawn with one opaque black pen and no antialiasing, so a pixel
    // one of them touches ends black whatever is drawn before or after it (a text's glyph
    // blended over black stays black): their order among themselves and against texts changes
    // no pixel. What does not commute with them (a grey rapid, a clear, handing out the
    // image) draws them first.
    void Flush();
    void FlushLines();
    void FlushCurves();
    void FlushDots();
    void AddDot(QPointF at);
    void Rebuild(qreal ratio);

    // The image in square tiles of kTile pixels. A figure cannot change a black pixel, so one
    // that lies wholly on tiles known to be black is left out: the overview of a dense drawing
    // is mostly black. The tiles a drawn small figure touches are looked at again after the
    // next flush; a clear, and a grey rapid over them, make them unknown again.
    static constexpr int kTile = 8;
    enum class Tile : std::uint8_t { Open, Touched, Black };
    struct TileSpan {
        int x0, y0, x1, y1;  // tiles, inclusive
    };
    // The pixels the pen reaches beyond a figure's geometry: half a pixel for the square
    // cap, and one for the rounding to whole pixels, with room to spare.
    static constexpr double kPenReach = 2;
    // The tiles under `box` (pixels, the figure's geometry; `reach` pixels more around it for
    // the pen), and whether any of it lies on the image.
    bool TilesUnder(const QRectF& box, double reach, TileSpan& span) const;
    // Whether a figure within `box` changes no pixel: it lies wholly off the image or on black
    // tiles. Otherwise the tiles of a small one are noted as touched, and false returned.
    bool Unchanging(const QRectF& box, double reach = kPenReach);
    void Touch(const TileSpan& span, bool evenBlack);
    void LookAtTouchedTiles();
    void ForgetTiles();

    float left_ = 0, top_ = 0, width_, height_;
    qreal ratio_;
    QImage image_;
    std::unique_ptr<QPainter> painter_;
    double x_ = 0, y_ = 0;  // current position, twips
    std::vector<QLineF> lines_;
    QPainterPath curves_;
    std::size_t curveCount_ = 0;
    std::vector<QPointF> dots_;  // lines of no length, arcs and circles smaller than a pixel
    int tilesX_ = 0, tilesY_ = 0;
    std::vector<Tile> tiles_;
    std::vector<int> touched_;  // the tiles in state Touched
    // Texts as laid out for the painter's font: a drawing repeats its texts (labels, numbers).
    std::unordered_map<std::string, QStaticText> texts_;
};

}  // namespace orvalia
