// orvalia-plain-plot: the yardstick of the plot pass, a plot as plainly as QPainter allows.
// Two passes over the file: the extents, then every LINE, POINT, ARC, CIRCLE, TEXT, POLYLINE
// segment (a bulged one as an arc) and 3DFACE edge of the ENTITIES section drawn with one
// QPainter call each
// into a 481×321 image (the window's canvas at start), fitted as the Open command fits it. The
// reading is as plain: fread in 1 MiB blocks, lines split at LF with memchr, std::from_chars.
// It is independent of the product's reader and canvas on purpose; keep it fixed.
//
//   orvalia-plain-plot FILE     prints "seconds=S rss_kb=K calls=N"

#include <sys/resource.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;
// The canvas is measured in twips: 7212 / 15 = 480.8 and 4812 / 15 = 320.8 pixels, which the image
// rounds up.
constexpr double kWidth = 7212, kHeight = 4812, kTwipsPerPixel = 15, kMargin = 50;

// Calls onPair(code, value) for every pair of the file; false when it cannot be read.
template <class OnPair>
bool ReadPairs(const char* path, OnPair&& onPair) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::vector<char> buffer(2 * kBlock);
    std::size_t kept = 0;
    // These two outlive a block, so a code at the end of one read still meets its value in the
    // next.
    bool value = false;
    int code = 0;
    for (;;) {
        // Grows only when an unfinished line is longer than a block. It must come before p and end
        // are taken, as a resize may move the bytes.
        if (buffer.size() < kept + kBlock) buffer.resize(kept + kBlock);
        const std::size_t got = std::fread(buffer.data() + kept, 1, kBlock, file);
        const char* p = buffer.data();
        const char* end = p + kept + got;
        for (;;) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!lf) break;
            // The test for lf > p keeps an empty line from looking at the byte before it.
            const char* e = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
            const char* b = p;
            while (b < e && *b == ' ') ++b;
            while (e > b && e[-1] == ' ') --e;
            if (!value) {
                // from_chars does not skip blanks, so padded codes such as "  0" need the trimming
                // above.
                std::from_chars(b, e, code);
            } else {
                // The view points into the buffer and holds only during the call; a callback that
                // keeps the text must copy it.
                onPair(code, std::string_view(b, e - b));
            }
            value = !value;
            p = lf + 1;
        }
        // The unfinished line moves to the front and the next read goes on behind it: "12" kept
        // and "7" read make 127. The two ranges may overlap, hence memmove.
        kept = end - p;
        std::memmove(buffer.data(), p, kept);
        if (got == 0) break;
    }
    std::fclose(file);
    return true;
}

double Number(std::string_view text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// What one entity has gathered so far. Points 0 to 3 come from codes 10 to 13 and 20 to 23; values
// the file leaves out stay 0.
struct Entity {
    std::string kind;
    double x[4] = {}, y[4] = {};
    double radius = 0, start = 0, end = 0, bulge = 0;
    int flags = 0;
    std::string text;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvalia-plain-plot FILE\n", stderr);
        return 2;
    }
    // Must be set before QGuiApplication is built, which picks its platform then. Offscreen needs
    // no display; a platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to argc and argv, so these are locals that outlive app.
    int qtArgc = 1;
    char name[] = "orvalia-plain-plot";
    char* qtArgv[] = {name, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    // Qt's start is left out of the time; both passes over the file are in it.
    const auto started = std::chrono::steady_clock::now();

    // Pass 1: the extents.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    bool entities = false;
    if (!ReadPairs(argv[1], [&](int code, std::string_view value) {
            if (!entities) {
                // Pairs up to and including this one are passed over, so points in the header do
                // not widen the extents. Once set, the flag stays set to the end of the file.
                entities = value == "ENTITIES";
                return;
            }
            // Points alone count: a circle adds its centre, not its radius.
            if (code >= 10 && code <= 13) {
                const double v = Number(value);
                minX = std::min(minX, v), maxX = std::max(maxX, v);
            } else if (code >= 20 && code <= 23) {
                const double v = Number(value);
                minY = std::min(minY, v), maxY = std::max(maxY, v);
            }
        })) {
        std::perror(argv[1]);
        return 1;
    }
    // The tighter direction decides: for a drawing 100 by 50, 7112 / 100 = 71.12 against 4712 / 50
    // = 94.24 gives 71.12 twips per unit.
    const double scale = std::min((kWidth - 100) / (maxX - minX), (kHeight - 100) / (maxY - minY));
    auto px = [&](double x) { return (scale * (x - minX) + kMargin) / kTwipsPerPixel; };
    // Image rows count downwards, so y is turned over: minY lands at (4812 - 50) / 15, about
    // 317.5, near the bottom.
    auto py = [&](double y) { return (kHeight - scale * (y - minY) - kMargin) / kTwipsPerPixel; };

    // Pass 2: every figure, one call at a time.
    QImage image(481, 321, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    long long calls = 0;
    Entity e;
    bool inPolyline = false;
    QPointF first, last;
    double lastX = 0, lastY = 0, lastBulge = 0;
    int vertices = 0;
    // The segment from the last vertex to (x, y), bulged by the last vertex's bulge.
    auto segment = [&](double x, double y) {
        if (lastBulge == 0) {
            painter.drawLine(last, QPointF(px(x), py(y)));
            return;
        }
        // The bulge is the tangent of a quarter of the turn, positive for counter-clockwise:
        // 0.4142 gives 90°.
        const double angle = 4 * std::atan(lastBulge);
        const double dx = x - lastX, dy = y - lastY;
        const double chord = std::hypot(dx, dy);
        const double r = chord / (2 * std::sin(std::fabs(angle) / 2));
        // The angle between the chord and the way to the centre, to the left for a positive bulge.
        // From (65, 10) to (70, 15) at 90°, the chord points to 45° and the centre lies 45°
        // further, straight up: r = 5 and the centre is (65, 15). Past a half turn it changes
        // sign, which puts the centre on the other side.
        const double toCentre = (M_PI - std::fabs(angle)) / 2 * (angle > 0 ? 1 : -1);
        const double a = std::atan2(dy, dx) + toCentre;
        const double cx = lastX + r * std::cos(a), cy = lastY + r * std::sin(a);
        double startDeg = std::atan2(lastY - cy, lastX - cx) * 180 / M_PI;
        double spanDeg = angle * 180 / M_PI;
        const double rp = r * scale / kTwipsPerPixel;
        // Qt takes sixteenths of a degree, counter-clockwise as seen on the image, so the
        // drawing's angles need no change of sign although y is turned over.
        painter.drawArc(QRectF(px(cx) - rp, py(cy) - rp, 2 * rp, 2 * rp),
                        static_cast<int>(startDeg * 16), static_cast<int>(spanDeg * 16));
    };
    // Draws the entity in e once all its pairs are in. The branches that return early are not
    // counted as calls.
    auto finish = [&] {
        const std::string& k = e.kind;
        if (k == "LINE") {
            painter.drawLine(QPointF(px(e.x[0]), py(e.y[0])), QPointF(px(e.x[1]), py(e.y[1])));
        } else if (k == "POINT") {
            painter.drawPoint(QPointF(px(e.x[0]), py(e.y[0])));
        } else if (k == "ARC" || k == "CIRCLE") {
            const double r = e.radius * scale / kTwipsPerPixel;
            const QRectF box(px(e.x[0]) - r, py(e.y[0]) - r, 2 * r, 2 * r);
            if (k == "CIRCLE") {
                painter.drawEllipse(box);
            } else {
                double span = e.end - e.start;
                // An arc across 0° has its end below its start: 270 to 0 gives -270, so 90. Equal
                // angles give a full circle.
                if (span <= 0) span += 360;
                painter.drawArc(box, static_cast<int>(e.start * 16), static_cast<int>(span * 16));
            }
        } else if (k == "TEXT") {
            painter.drawText(QPointF(px(e.x[0]), py(e.y[0])), QString::fromUtf8(e.text));
        } else if (k == "3DFACE") {
            for (int i = 0; i < 4; ++i) {
                painter.drawLine(QPointF(px(e.x[i]), py(e.y[i])),
                                 QPointF(px(e.x[(i + 1) % 4]), py(e.y[(i + 1) % 4])));
            }
            // Four edges are four calls; the shared count at the end adds the fourth.
            calls += 3;
        } else if (k == "POLYLINE") {
            inPolyline = true;
            vertices = 0;
            return;
        } else if (k == "VERTEX" && inPolyline) {
            const QPointF at(px(e.x[0]), py(e.y[0]));
            // The first vertex only sets the starting point; each later one draws the segment that
            // ends at it.
            if (vertices++ == 0)
                first = at;
            else
                segment(e.x[0], e.y[0]);
            last = at;
            // Set after the segment is drawn, which needs the bulge of the vertex it starts from,
            // not of this one.
            lastX = e.x[0], lastY = e.y[0], lastBulge = e.bulge;
        } else if (k == "SEQEND" && inPolyline) {
            inPolyline = false;
            return;
        } else {
            return;
        }
        ++calls;
    };
    // The first pass left the flag set; without this the header would be read as entities.
    entities = false;
    ReadPairs(argv[1], [&](int code, std::string_view value) {
        if (!entities) {
            entities = value == "ENTITIES";
            return;
        }
        if (code == 0) {
            // Code 0 opens the next entity, so the one before is complete and must be drawn before
            // e is cleared. The ENDSEC after the last entity draws that one in the same way.
            finish();
            e = Entity();
            e.kind = value;
        } else if (code >= 10 && code <= 13) {
            e.x[code - 10] = Number(value);
        } else if (code >= 20 && code <= 23) {
            e.y[code - 20] = Number(value);
        } else if (code == 42) {
            e.bulge = Number(value);
        } else if (code == 40) {
            e.radius = Number(value);
        } else if (code == 50) {
            e.start = Number(value);
        } else if (code == 51) {
            e.end = Number(value);
        } else if (code == 1) {
            e.text = value;
        }
    });
    // Ends the painting before the clock is read, so that all of it is timed.
    painter.end();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rusage usage{};
    // On Linux ru_maxrss is the peak of the whole process in kilobytes, Qt's start included.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.6f rss_kb=%ld calls=%lld\n", seconds, usage.ru_maxrss, calls);
    return 0;
}
