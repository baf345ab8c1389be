// orvalia-gen-modern: writes a large modern drawing of about the requested size, for the cam
// road's benchmark: what a CAD program of today exports (R2000 and later), LF line ends, the
// group codes unpadded, $INSUNITS millimetres, a layer table with a frozen and an off layer.
// The same size and seed always give the same bytes.
//
//   orvalia-gen-modern SIZE OUT.dxf [--seed N] [--crlf] [--no-curves]
//                                                        SIZE in bytes, or with K, M or G
//
// --crlf writes the same drawing with CR LF line ends: the floor program's input, which splits
// lines at CRs only. --no-curves leaves out the splines and ellipses (the drawing the cam
// road's first benchmark target was set on): only lines, arcs, polylines and block copies.
//
// BLOCKS holds a part (an outline LWPOLYLINE with bulges, holes as circles, an arc) and a pair
// of parts (two nested INSERTs, one rotated and mirrored). ENTITIES holds (by count) 33 %
// SPLINE (cubic, 8 to 40 control points), 5 % ELLIPSE (full or partial), and of the rest about
// 48 % LWPOLYLINE with 2 to 40 vertices (a third of the segments with bulges, half of them
// closed), 22 % LINE, 11 % ARC, 11 % CIRCLE, 5 % INSERT of the pair, 3 % arrays of the part
// (MINSERT, written as an INSERT with columns and rows as CAD programs write it: 2 × 2 to
// 3 × 3) and 3 % on hidden layers. Coordinates carry up to six decimals.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// splitmix64: small, fast, and the same on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    double Between(double low, double high) {
        const auto steps = static_cast<std::uint64_t>((high - low) * 1e6);
        return low + static_cast<double>(Next() % steps) / 1e6;
    }

  private:
    std::uint64_t state_;
};

class Writer {
  public:
    Writer(std::FILE* out, std::string_view lineEnd) : out_(out), lineEnd_(lineEnd) {
        text_.reserve(1 << 20);
    }
    ~Writer() { Flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Text(int code, std::string_view value) {
        Code(code);
        text_ += value;
        text_ += lineEnd_;
    }
    void Integer(int code, long value) {
        Code(code);
        char digits[24];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        text_ += lineEnd_;
    }
    void Real(int code, double value) {
        Code(code);
        char digits[48];
        char* end =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6).ptr;
        while (end[-1] == '0' && end[-2] != '.') --end;
        text_.append(digits, end);
        text_ += lineEnd_;
    }
    void Point(int code, double x, double y) {
        Real(code, x);
        Real(code + 10, y);
    }
    void Point(int code, double x, double y, double z) {
        Point(code, x, y);
        Real(code + 20, z);
    }

    std::uint64_t Written() const { return written_ + text_.size(); }
    void Flush() {
        if (!text_.empty()) std::fwrite(text_.data(), 1, text_.size(), out_);
        written_ += text_.size();
        text_.clear();
    }
    void FlushIfFull() {
        if (text_.size() >= (1 << 20) - 4096) Flush();
    }

  private:
    void Code(int code) {
        char digits[8];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, code).ptr);
        text_ += lineEnd_;
    }

    std::FILE* out_;
    std::string_view lineEnd_;
    std::string text_;
    std::uint64_t written_ = 0;
};

constexpr double kSheetX = 3000;
constexpr double kSheetY = 1500;
constexpr std::string_view kLayers[] = {"0", "OUTLINE", "HOLES", "ENGRAVE", "PART-7"};

class Drawing {
  public:
    Drawing(Writer& w, std::uint64_t seed, bool curves) : w_(w), random_(seed), curves_(curves) {}

    void Header() {
        w_.Text(0, "SECTION");
        w_.Text(2, "HEADER");
        w_.Text(9, "$ACADVER");
        w_.Text(1, "AC1015");
        w_.Text(9, "$DWGCODEPAGE");
        w_.Text(3, "ANSI_1252");
        w_.Text(9, "$INSUNITS");
        w_.Integer(70, 4);
        w_.Text(9, "$MEASUREMENT");
        w_.Integer(70, 1);
        w_.Text(0, "ENDSEC");
        w_.Text(0, "SECTION");
        w_.Text(2, "TABLES");
        w_.Text(0, "TABLE");
        w_.Text(2, "LAYER");
        w_.Integer(70, std::size(kLayers) + 2);
        for (const std::string_view name : kLayers) Layer(name, 0, 7);
        Layer("FROZEN", 1, 7);
        Layer("OFF", 0, -7);
        w_.Text(0, "ENDTAB");
        w_.Text(0, "ENDSEC");
    }

    void Blocks() {
        w_.Text(0, "SECTION");
        w_.Text(2, "BLOCKS");
        BlockStart("PART", 10, 10);
        // The outline: a rectangle with rounded corners (bulges) and a notch.
        const double outline[][3] = {{0, 5, 0},           {0, 35, -0.414214}, {5, 40, 0},
                                     {35, 40, -0.414214}, {40, 35, 0},        {40, 5, -0.414214},
                                     {35, 0, 0},          {25, 0, 1},         {15, 0, 0},
                                     {5, 0, -0.414214}};
        LwPolyline("OUTLINE", outline, std::size(outline), true);
        Circle("HOLES", 10, 30, 3);
        Circle("HOLES", 30, 30, 3);
        Circle("0", 20, 15, 4.5);
        Arc("ENGRAVE", 20, 20, 12, 200, 340);
        BlockEnd();
        BlockStart("PAIR", 0, 0);
        Insert("0", "PART", 0, 0, 1, 0, false);
        Insert("0", "PART", 100, 0, -1, 90, false);
        Line("0", 0, -5, 100, -5);
        BlockEnd();
        w_.Text(0, "ENDSEC");
    }

    void Entity() {
        // A third splines, a few ellipses; the rest as the kinds of lines and arcs share it.
        const int curve = random_.Below(100);
        if (curves_ && curve < 33) return Spline();
        if (curves_ && curve < 38) return Ellipse();
        const int pick = random_.Below(100);
        const double x = random_.Between(0, kSheetX);
        const double y = random_.Between(0, kSheetY);
        const int hidden = random_.Below(100);
        const std::string_view layer = hidden < 3 ? (hidden == 0 ? "OFF" : "FROZEN")
                                                  : kLayers[random_.Below(std::size(kLayers))];
        if (pick < 48) {
            double vertices[40][3];
            const int n = 2 + random_.Below(39);
            for (int i = 0; i < n; ++i) {
                vertices[i][0] = x + random_.Between(-50, 50);
                vertices[i][1] = y + random_.Between(-50, 50);
                vertices[i][2] = random_.Below(3) == 0 ? random_.Between(-1, 1) : 0;
            }
            LwPolyline(layer, vertices, n, random_.Below(2) == 0);
        } else if (pick < 70) {
            Line(layer, x, y, x + random_.Between(-80, 80), y + random_.Between(-80, 80));
        } else if (pick < 81) {
            Arc(layer, x, y, random_.Between(0.5, 60), random_.Between(0, 360),
                random_.Between(0, 360));
        } else if (pick < 92) {
            Circle(layer, x, y, random_.Between(0.5, 40));
        } else if (pick < 97) {
            Insert(layer, "PAIR", x, y, random_.Between(0.5, 2), random_.Between(0, 360), false);
        } else {
            Insert(layer, "PART", x, y, 1, random_.Between(0, 90), true);
        }
    }

  private:
    void Layer(std::string_view name, int flags, int colour) {
        w_.Text(0, "LAYER");
        w_.Text(2, name);
        w_.Integer(70, flags);
        w_.Integer(62, colour);
        w_.Text(6, "CONTINUOUS");
    }
    void Common(std::string_view kind, std::string_view subclass, std::string_view layer) {
        w_.Text(0, kind);
        w_.Text(5, Handle());
        w_.Text(100, "AcDbEntity");
        w_.Text(8, layer);
        w_.Text(100, subclass);
    }
    std::string Handle() {
        char digits[24];
        return std::string(digits,
                           std::to_chars(digits, digits + sizeof digits, ++handle_, 16).ptr);
    }
    void BlockStart(std::string_view name, double x, double y) {
        w_.Text(0, "BLOCK");
        w_.Text(8, "0");
        w_.Text(2, name);
        w_.Integer(70, 0);
        w_.Point(10, x, y, 0);
    }
    void BlockEnd() {
        w_.Text(0, "ENDBLK");
        w_.Text(8, "0");
    }
    void LwPolyline(std::string_view layer, const double (*v)[3], int n, bool closed) {
        Common("LWPOLYLINE", "AcDbPolyline", layer);
        w_.Integer(90, n);
        w_.Integer(70, closed ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            w_.Point(10, v[i][0], v[i][1]);
            if (v[i][2] != 0) w_.Real(42, v[i][2]);
        }
    }
    void Line(std::string_view layer, double x1, double y1, double x2, double y2) {
        Common("LINE", "AcDbLine", layer);
        w_.Point(10, x1, y1, 0);
        w_.Point(11, x2, y2, 0);
    }
    void Circle(std::string_view layer, double x, double y, double r) {
        Common("CIRCLE", "AcDbCircle", layer);
        w_.Point(10, x, y, 0);
        w_.Real(40, r);
    }
    void Arc(std::string_view layer, double x, double y, double r, double a0, double a1) {
        Common("ARC", "AcDbCircle", layer);
        w_.Point(10, x, y, 0);
        w_.Real(40, r);
        w_.Text(100, "AcDbArc");
        w_.Real(50, a0);
        w_.Real(51, a1);
    }
    // A cubic B-spline through 8 to 40 control points, a random walk of 5 to 25 mm steps that
    // turns gently, clamped with uniform knots, as spline tools export them.
    void Spline() {
        const int n = 8 + random_.Below(33);
        Common("SPLINE", "AcDbSpline", kLayers[random_.Below(std::size(kLayers))]);
        w_.Point(210, 0, 0, 1);
        w_.Integer(70, 8);
        w_.Integer(71, 3);
        w_.Integer(72, n + 4);
        w_.Integer(73, n);
        w_.Integer(74, 0);
        w_.Real(42, 1e-10);
        w_.Real(43, 1e-10);
        for (int i = 0; i < 4; ++i) w_.Real(40, 0);
        for (int i = 1; i < n - 3; ++i) w_.Real(40, i);
        for (int i = 0; i < 4; ++i) w_.Real(40, n - 3);
        double x = random_.Between(0, kSheetX), y = random_.Between(0, kSheetY);
        double heading = random_.Between(0, 6.283185307179586);
        for (int i = 0; i < n; ++i) {
            w_.Point(10, x, y, 0);
            heading += random_.Between(-0.6, 0.6);
            const double step = random_.Between(5, 25);
            x += step * std::cos(heading);
            y += step * std::sin(heading);
        }
    }
    // An ellipse, full or partial, at any rotation.
    void Ellipse() {
        Common("ELLIPSE", "AcDbEllipse", kLayers[random_.Below(std::size(kLayers))]);
        w_.Point(10, random_.Between(0, kSheetX), random_.Between(0, kSheetY), 0);
        const double a = random_.Between(2, 60), turn = random_.Between(0, 6.283185307179586);
        w_.Point(11, a * std::cos(turn), a * std::sin(turn), 0);
        w_.Point(210, 0, 0, 1);
        w_.Real(40, random_.Between(0.1, 1));
        const bool full = random_.Below(2) == 0;
        w_.Real(41, full ? 0 : random_.Between(0, 6.283185307179586));
        w_.Real(42, full ? 6.283185307179586 : random_.Between(0, 6.283185307179586));
    }
    void Insert(std::string_view layer, std::string_view block, double x, double y, double scale,
                double rotation, bool array) {
        Common("INSERT", "AcDbBlockReference", layer);
        w_.Text(2, block);
        w_.Point(10, x, y, 0);
        w_.Real(41, scale);
        w_.Real(42, std::fabs(scale));
        w_.Real(43, std::fabs(scale));
        w_.Real(50, rotation);
        if (array) {
            w_.Integer(70, 2 + random_.Below(2));
            w_.Integer(71, 2 + random_.Below(2));
            w_.Real(44, 45);
            w_.Real(45, 45);
        }
    }

    Writer& w_;
    Random random_;
    bool curves_;
    unsigned long handle_ = 0x100;
};

bool ParseSize(std::string_view text, std::uint64_t& bytes) {
    std::uint64_t multiplier = 1;
    if (!text.empty()) {
        const char unit = text.back();
        if (unit == 'K' || unit == 'k') multiplier = 1ull << 10;
        if (unit == 'M' || unit == 'm') multiplier = 1ull << 20;
        if (unit == 'G' || unit == 'g') multiplier = 1ull << 30;
        if (multiplier != 1) text.remove_suffix(1);
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || bytes == 0)
        return false;
    bytes *= multiplier;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t size = 0;
    std::uint64_t seed = 1;
    bool crlf = false;
    bool curves = true;
    bool good = argc >= 3 && ParseSize(argv[1], size);
    for (int i = 3; good && i < argc; ++i) {
        if (std::strcmp(argv[i], "--crlf") == 0)
            crlf = true;
        else if (std::strcmp(argv[i], "--no-curves") == 0)
            curves = false;
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            good = std::from_chars(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]), seed).ec ==
                   std::errc(),
            ++i;
        else
            good = false;
    }
    if (!good) {
        std::fputs("usage: orvalia-gen-modern SIZE OUT.dxf [--seed N] [--crlf] [--no-curves]\n",
                   stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    {
        Writer w(out, crlf ? "\r\n" : "\n");
        Drawing drawing(w, seed, curves);
        drawing.Header();
        drawing.Blocks();
        w.Text(0, "SECTION");
        w.Text(2, "ENTITIES");
        while (w.Written() + 32 < size) {
            drawing.Entity();
            w.FlushIfFull();
        }
        w.Text(0, "ENDSEC");
        w.Text(0, "EOF");
    }
    if (std::ferror(out) || std::fclose(out) != 0) {
        std::fputs("orvalia-gen-modern: cannot write the drawing\n", stderr);
        return 1;
    }
    return 0;
}
