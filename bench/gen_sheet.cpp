// orvalia-gen-sheet: writes a sheet of parts for the toolpath benchmark: COUNT contours, a
// quarter of them part outlines (rounded rectangles, half as one closed LWPOLYLINE with
// bulges, half as four LINE and four ARC entities, each piece possibly reversed) and three
// quarters round holes (CIRCLE), three to a part, every entity in random file order. The
// same count and seed always give the same bytes.
//
//   orvalia-gen-sheet COUNT OUT.dxf [--seed N]

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast, and the same on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // The step is odd and the sum wraps round, so the state takes every 64-bit value before it
        // repeats; any seed will do, 0 included.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must not be 0; the result runs from 0 to n - 1.
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }
    double Between(double low, double high) {
        // The top 53 bits, as many as a double holds exactly, become a fraction from 0 to just
        // under 1: a fraction of 0.5 between 60 and 125 gives 92.5.
        return low + (high - low) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
    }

  private:
    std::uint64_t state_;
};

std::string Number(double v) {
    char text[64];
    // to_chars ignores the locale, so 5 is 5.0000 everywhere. It writes no closing zero byte,
    // hence the string built from two pointers.
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 4);
    return std::string(text, result.ptr);
}

void Pair(std::string& out, int code, const std::string& value) {
    out += std::to_string(code);
    out += "\r\n";
    out += value;
    out += "\r\n";
}

std::string Line(double x1, double y1, double x2, double y2) {
    std::string e;
    Pair(e, 0, "LINE");
    Pair(e, 8, "0");
    Pair(e, 10, Number(x1));
    Pair(e, 20, Number(y1));
    Pair(e, 11, Number(x2));
    Pair(e, 21, Number(y2));
    return e;
}

std::string Arc(double cx, double cy, double r, double from, double to) {
    std::string e;
    Pair(e, 0, "ARC");
    Pair(e, 8, "0");
    Pair(e, 10, Number(cx));
    Pair(e, 20, Number(cy));
    Pair(e, 40, Number(r));
    Pair(e, 50, Number(from));
    Pair(e, 51, Number(to));
    return e;
}

std::string Circle(double cx, double cy, double r) {
    std::string e;
    Pair(e, 0, "CIRCLE");
    Pair(e, 8, "0");
    Pair(e, 10, Number(cx));
    Pair(e, 20, Number(cy));
    Pair(e, 40, Number(r));
    return e;
}

// A rounded rectangle with corner radius r, counter-clockwise.
void Outline(std::vector<std::string>& out, double x, double y, double w, double h, double r,
             bool pieces, Random& random) {
    if (!pieces) {
        constexpr double kQuarter = 0.41421356237309503;  // tan(90° / 4)
        // A bulge belongs to the segment that starts at its vertex. With x = y = 10, w = 60 and r
        // = 5, the bottom edge runs from (15, 10) to (65, 10), and the bulge there makes the
        // quarter turn to (70, 15).
        const double v[8][3] = {{x + r, y, 0},         {x + w - r, y, kQuarter},
                                {x + w, y + r, 0},     {x + w, y + h - r, kQuarter},
                                {x + w - r, y + h, 0}, {x + r, y + h, kQuarter},
                                {x, y + h - r, 0},     {x, y + r, kQuarter}};
        std::string e;
        Pair(e, 0, "LWPOLYLINE");
        Pair(e, 8, "0");
        Pair(e, 90, "8");
        // Closed: the bulge of the eighth vertex turns the last corner, back to the first vertex.
        Pair(e, 70, "1");
        for (const auto& p : v) {
            Pair(e, 10, Number(p[0]));
            Pair(e, 20, Number(p[1]));
            if (p[2] != 0) Pair(e, 42, Number(p[2]));
        }
        out.push_back(std::move(e));
        return;
    }
    // Takes one random number per line to choose which end comes first. The arcs below keep their
    // angles in order, since a DXF ARC runs counter-clockwise from start to end.
    auto line = [&](double x1, double y1, double x2, double y2) {
        out.push_back(random.Below(2) ? Line(x1, y1, x2, y2) : Line(x2, y2, x1, y1));
    };
    line(x + r, y, x + w - r, y);
    line(x + w, y + r, x + w, y + h - r);
    line(x + w - r, y + h, x + r, y + h);
    line(x, y + h - r, x, y + r);
    out.push_back(Arc(x + w - r, y + r, r, 270, 360));
    out.push_back(Arc(x + w - r, y + h - r, r, 0, 90));
    out.push_back(Arc(x + r, y + h - r, r, 90, 180));
    out.push_back(Arc(x + r, y + r, r, 180, 270));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: orvalia-gen-sheet COUNT OUT.dxf [--seed N]\n", stderr);
        return 2;
    }
    std::uint64_t count = 0, seed = 1;
    const std::string countText = argv[1];
    // Text without leading digits leaves count at 0, which the check below turns down.
    std::from_chars(countText.data(), countText.data() + countText.size(), count);
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--seed") {
            const std::string s = argv[i + 1];
            std::from_chars(s.data(), s.data() + s.size(), seed);
        }
    }
    if (count < 4) {
        std::fputs("orvalia-gen-sheet: COUNT must be 4 or more\n", stderr);
        return 2;
    }
    Random random(seed);
    // Whole parts only: a COUNT of 10 gives 2 parts, so 8 contours.
    const std::uint64_t parts = count / 4;
    // Cells are wider than high, yet more columns than rows are wanted: 25 parts give the root of
    // 37.5, about 6.1, so 7 columns. One part gives 2, so the divisions by columns below never
    // meet 0.
    const auto columns = static_cast<std::uint64_t>(std::ceil(std::sqrt(parts * 1.5)));
    std::vector<std::string> entities;
    entities.reserve(parts * 6);
    for (std::uint64_t k = 0; k < parts; ++k) {
        const double x = 10 + 140.0 * static_cast<double>(k % columns);
        const double y = 10 + 100.0 * static_cast<double>(k / columns);
        // At most 125 by 85 in a cell of 140 by 100, so neighbours stay at least 15 apart. The
        // order of the draws, here and below, is part of what a seed means: changing it changes
        // the bytes.
        const double w = random.Between(60, 125), h = random.Between(40, 85);
        Outline(entities, x, y, w, h, 5, k % 2 == 1, random);
        for (int hole = 0; hole < 3; ++hole) {
            // The holes' centres lie w / 4 apart and a radius stays within w / 10, so they cannot
            // touch: at w = 60, 15 apart with radii up to 6. Within h / 5, and shifted by at most
            // h / 6, they also stay inside the outline.
            const double r = random.Between(2, std::min(w / 10, h / 5));
            entities.push_back(
                Circle(x + w * (hole + 1) / 4.0, y + h / 2 + random.Between(-h / 6, h / 6), r));
        }
    }
    // Fisher-Yates from the back: place i - 1 gets one of the first i entities, itself included,
    // and is then left alone.
    for (std::size_t i = entities.size(); i > 1; --i)
        std::swap(entities[i - 1], entities[random.Below(i)]);
    // Binary mode keeps the CR LF pairs as Pair wrote them.
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    std::string head;
    Pair(head, 0, "SECTION");
    Pair(head, 2, "HEADER");
    Pair(head, 9, "$INSUNITS");
    Pair(head, 70, "4");
    Pair(head, 0, "ENDSEC");
    Pair(head, 0, "SECTION");
    Pair(head, 2, "ENTITIES");
    std::fwrite(head.data(), 1, head.size(), f);
    for (const std::string& e : entities) std::fwrite(e.data(), 1, e.size(), f);
    std::string tail;
    Pair(tail, 0, "ENDSEC");
    Pair(tail, 0, "EOF");
    std::fwrite(tail.data(), 1, tail.size(), f);
    // fclose writes out what is still buffered, so its failure must reach the exit status.
    return std::fclose(f) == 0 ? 0 : 1;
}
