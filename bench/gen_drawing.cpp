// orvalia-gen-drawing: writes a large R12 drawing of about the requested size, for the
// benchmark. The same size and seed always give the same bytes: the random numbers come from
// our own generator and every number is written with std::to_chars.
//
//   orvalia-gen-drawing SIZE OUT.dxf [--seed N]      SIZE in bytes, or with K, M or G (1024s)
//
// The drawing looks like what a CAD program exports for a cutting table: a HEADER and a
// TABLES section with the layers, then an ENTITIES section of (by count) about 30 % LINE,
// 20 % POLYLINE with 2 to 50 VERTEX (some with bulges, some closed), 15 % ARC, 10 % CIRCLE,
// 10 % 3DFACE, 8 % POINT and 7 % TEXT. Group codes are right-aligned in three columns, lines
// end in CR LF, coordinates carry up to six decimals ("123.456789"), integers are right-aligned
// in six columns as R12 writes them.

#include <charconv>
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
    // 0 <= result < n
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // A multiple of 1e-6 in [low, high): what a drawing exported with six decimals holds.
    double Between(double low, double high) {
        const auto steps = static_cast<std::uint64_t>((high - low) * 1e6);
        return low + static_cast<double>(Next() % steps) / 1e6;
    }

  private:
    std::uint64_t state_;
};

constexpr std::string_view kLayers[] = {"0",       "OUTLINE", "CUT-INNER", "DRILL",
                                        "ENGRAVE", "MARKING", "DIM",       "PART-42"};
constexpr std::string_view kWords[] = {"PART",  "A-12", "PLATE", "S235",  "t=3",    "REV",
                                       "HOLE",  "M8",   "NEST",  "SHEET", "2mm",    "ORDER",
                                       "12345", "X",    "LEFT",  "RIGHT", "BRACKET"};

class Writer {
  public:
    explicit Writer(std::FILE* out) : out_(out) { text_.reserve(1 << 20); }
    ~Writer() { Flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Code(int code) {
        char digits[8];
        const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
        for (auto n = end - digits; n < 3; ++n) text_ += ' ';
        text_.append(digits, end);
        text_ += "\r\n";
    }
    void Text(int code, std::string_view value) {
        Code(code);
        text_ += value;
        text_ += "\r\n";
    }
    void Integer(int code, int value) {
        Code(code);
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        for (auto n = end - digits; n < 6; ++n) text_ += ' ';
        text_.append(digits, end);
        text_ += "\r\n";
    }
    // Six decimals at most, trailing zeros dropped but one: "12.5", "0.0", "123.456789".
    void Real(int code, double value) {
        Code(code);
        char digits[48];
        char* end =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6).ptr;
        while (end[-1] == '0' && end[-2] != '.') --end;
        text_.append(digits, end);
        text_ += "\r\n";
    }
    void Point(int code, double x, double y, double z) {
        Real(code, x);
        Real(code + 10, y);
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
    std::FILE* out_;
    std::string text_;
    std::uint64_t written_ = 0;
};

// The drawing lies in a sheet of 3000 x 1500 units.
constexpr double kSheetX = 3000;
constexpr double kSheetY = 1500;

class Drawing {
  public:
    Drawing(Writer& w, std::uint64_t seed) : w_(w), random_(seed) {}

    void Header() {
        w_.Text(0, "SECTION");
        w_.Text(2, "HEADER");
        w_.Text(9, "$ACADVER");
        w_.Text(1, "AC1009");
        w_.Text(9, "$INSBASE");
        w_.Point(10, 0, 0, 0);
        w_.Text(9, "$EXTMIN");
        w_.Point(10, 0, 0, 0);
        w_.Text(9, "$EXTMAX");
        w_.Point(10, kSheetX, kSheetY, 0);
        w_.Text(9, "$LIMMIN");
        w_.Real(10, 0);
        w_.Real(20, 0);
        w_.Text(9, "$LIMMAX");
        w_.Real(10, kSheetX);
        w_.Real(20, kSheetY);
        w_.Text(9, "$LUNITS");
        w_.Integer(70, 2);
        w_.Text(9, "$LUPREC");
        w_.Integer(70, 4);
        w_.Text(0, "ENDSEC");

        w_.Text(0, "SECTION");
        w_.Text(2, "TABLES");
        w_.Text(0, "TABLE");
        w_.Text(2, "LAYER");
        w_.Integer(70, static_cast<int>(std::size(kLayers)));
        int colour = 7;
        for (std::string_view layer : kLayers) {
            w_.Text(0, "LAYER");
            w_.Text(2, layer);
            w_.Integer(70, 0);
            w_.Integer(62, colour);
            w_.Text(6, "CONTINUOUS");
            colour = colour % 7 + 1;
        }
        w_.Text(0, "ENDTAB");
        w_.Text(0, "ENDSEC");

        w_.Text(0, "SECTION");
        w_.Text(2, "ENTITIES");
    }

    void Entity() {
        const int pick = random_.Below(100);
        if (pick < 30)
            Line();
        else if (pick < 50)
            Polyline();
        else if (pick < 65)
            Arc();
        else if (pick < 75)
            Circle();
        else if (pick < 85)
            Face();
        else if (pick < 93)
            Point();
        else
            Text();
    }

    void End() {
        w_.Text(0, "ENDSEC");
        w_.Text(0, "EOF");
    }

  private:
    double X() { return random_.Between(0, kSheetX); }
    double Y() { return random_.Between(0, kSheetY); }

    void Start(std::string_view kind) {
        w_.Text(0, kind);
        w_.Text(8, kLayers[random_.Below(static_cast<int>(std::size(kLayers)))]);
        if (random_.Below(10) == 0) w_.Integer(62, 1 + random_.Below(7));
    }

    void Line() {
        Start("LINE");
        const double x = X(), y = Y();
        w_.Point(10, x, y, 0);
        w_.Point(11, x + random_.Between(-200, 200), y + random_.Between(-200, 200), 0);
    }

    void Polyline() {
        Start("POLYLINE");
        w_.Integer(66, 1);
        w_.Point(10, 0, 0, 0);
        const bool closed = random_.Below(2) == 0;
        w_.Integer(70, closed ? 1 : 0);
        const int vertices = 2 + random_.Below(49);
        double x = X(), y = Y();
        for (int i = 0; i < vertices; ++i) {
            w_.Text(0, "VERTEX");
            w_.Text(8, kLayers[1]);
            w_.Point(10, x, y, 0);
            // A third of the segments are arcs, from a slight bend to more than a half circle.
            if (random_.Below(3) == 0) {
                const double bulge = random_.Between(0.05, 1.5);
                w_.Real(42, random_.Below(2) ? bulge : -bulge);
            }
            x += random_.Between(-40, 40);
            y += random_.Between(-40, 40);
        }
        w_.Text(0, "SEQEND");
        w_.Text(8, kLayers[1]);
    }

    void Arc() {
        Start("ARC");
        w_.Point(10, X(), Y(), 0);
        w_.Real(40, random_.Between(0.5, 150));
        w_.Real(50, random_.Between(0, 360));
        w_.Real(51, random_.Between(0, 360));
    }

    void Circle() {
        Start("CIRCLE");
        w_.Point(10, X(), Y(), 0);
        w_.Real(40, random_.Between(0.5, 100));
    }

    void Face() {
        Start("3DFACE");
        const double x = X(), y = Y(), z = random_.Between(0, 500);
        const int corners = random_.Below(3) == 0 ? 3 : 4;
        for (int corner = 0; corner < 4; ++corner) {
            // A triangle repeats its third corner as the fourth, as CAD programs write it.
            const int c = corner < corners ? corner : corners - 1;
            constexpr double kAcross[] = {0, 20, 20, 0};
            constexpr double kUp[] = {0, 0, 20, 20};
            w_.Point(10 + corner, x + kAcross[c] + random_.Between(0, 5),
                     y + kUp[c] + random_.Between(0, 5), z + random_.Between(0, 50));
        }
    }

    void Point() {
        Start("POINT");
        w_.Point(10, X(), Y(), 0);
    }

    void Text() {
        Start("TEXT");
        w_.Point(10, X(), Y(), 0);
        w_.Real(40, random_.Between(1, 10));
        std::string words;
        const int n = 1 + random_.Below(4);
        for (int i = 0; i < n; ++i) {
            if (i) words += ' ';
            words += kWords[random_.Below(static_cast<int>(std::size(kWords)))];
        }
        w_.Text(1, words);
        if (random_.Below(4) == 0) w_.Real(50, random_.Between(0, 360));
    }

    Writer& w_;
    Random random_;
};

bool ParseSize(std::string_view text, std::uint64_t& size) {
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || n == 0) return false;
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    std::uint64_t factor = 1;
    if (unit == "K" || unit == "k")
        factor = 1ull << 10;
    else if (unit == "M" || unit == "m")
        factor = 1ull << 20;
    else if (unit == "G" || unit == "g")
        factor = 1ull << 30;
    else if (!unit.empty())
        return false;
    size = n * factor;
    return true;
}

int Usage() {
    std::fputs("usage: orvalia-gen-drawing SIZE OUT.dxf [--seed N]   (SIZE such as 10M, 500M)\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t size = 0;
    std::uint64_t seed = 1;
    const char* path = nullptr;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            const std::string_view s = argv[++i];
            if (std::from_chars(s.data(), s.data() + s.size(), seed).ec != std::errc())
                return Usage();
        } else if (positional == 0) {
            if (!ParseSize(arg, size)) return Usage();
            ++positional;
        } else if (positional == 1) {
            path = argv[i];
            ++positional;
        } else {
            return Usage();
        }
    }
    if (!path) return Usage();
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::fprintf(stderr, "orvalia-gen-drawing: cannot create %s: %s\n", path,
                     std::strerror(errno));
        return 1;
    }
    {
        Writer writer(out);
        Drawing drawing(writer, seed);
        drawing.Header();
        constexpr std::uint64_t kTail = 32;  // ENDSEC and EOF
        while (writer.Written() + kTail < size) {
            drawing.Entity();
            writer.FlushIfFull();
        }
        drawing.End();
    }
    if (std::ferror(out) || std::fclose(out) != 0) {
        std::fprintf(stderr, "orvalia-gen-drawing: cannot write %s\n", path);
        return 1;
    }
    return 0;
}
