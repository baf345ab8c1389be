#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cam/machine/gcode_machine.h"
#include "cam/machine/number_format.h"
#include "cam/machine/profile.h"

namespace orvalia::cam {
namespace {

// The choice of an arc's written end and centre, put plainly: the grid points within a cell of
// the nearest one to each (`step` apart) and within `shift` of the true point, the nearest
// first and then by x and y offset; the pairs end by end, centre by centre; the first pair whose
// centre is equidistant from the start and the end within a quarter step with the least sum of
// shifts, else the first of the least gap between those two distances.
struct Choice {
    Point end, centre;
};

Choice PlainChoice(Point start, Point end, Point centre, double step, double shift) {
    auto distance = [](Point a, Point b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    };
    struct Candidate {
        Point at;
        double shifted;
    };
    auto candidates = [&](Point p) {
        const double gx = std::round(p.x / step), gy = std::round(p.y / step);
        const Point nearest{gx * step, gy * step};
        std::vector<Candidate> out{{nearest, distance(nearest, p)}};
        for (int kx = -1; kx <= 1; ++kx) {
            for (int ky = -1; ky <= 1; ++ky) {
                const Point q{(gx + kx) * step, (gy + ky) * step};
                if ((kx || ky) && distance(q, p) <= shift) out.push_back({q, distance(q, p)});
            }
        }
        return out;
    };
    const std::vector<Candidate> ends = candidates(end), centres = candidates(centre);
    const Candidate* bestEnd = nullptr;
    const Candidate* bestCentre = nullptr;
    for (const bool wantGood : {true, false}) {
        double bestKey = INFINITY;
        for (const Candidate& e : ends) {
            for (const Candidate& c : centres) {
                const double gap = std::fabs(distance(e.at, c.at) - distance(start, c.at));
                const bool good = gap <= step / 4;
                if (good != wantGood) continue;
                const double key = good ? e.shifted + c.shifted : gap;
                if (key < bestKey) {
                    bestKey = key;
                    bestEnd = &e;
                    bestCentre = &c;
                }
            }
        }
        if (bestEnd) break;
    }
    if (!bestEnd) return {ends[0].at, centres[0].at};
    return {bestEnd->at, bestCentre->at};
}

double WordValue(std::string_view block, char address) {
    const std::size_t at = block.find(std::string(" ") + address);
    double value = NAN;
    if (at != std::string_view::npos) {
        std::from_chars(block.data() + at + 2, block.data() + block.size(), value);
    }
    return value;
}

// Arcs about random centres, their ends a little off the circle through the written start (as
// fitted curves and scaled blocks leave them), near the origin and far from it, in mm at three
// decimals and in inches at five: the machine writes the pair the plain choice makes.
TEST(ArcPoints, TheWrittenEndAndCentreAreThoseOfThePlainChoice) {
    struct Case {
        const char* name;
        Profile profile;
        double offset;  // mm, of the whole arc from the origin
    };
    Profile inch = BuiltInProfile("linuxcnc-mill");
    inch.inch = true;
    const Case cases[] = {
        {"iso", BuiltInProfile("iso"), 0},
        {"iso far out", BuiltInProfile("iso"), 3e6},
        {"linuxcnc", BuiltInProfile("linuxcnc-mill"), 0},
        {"inch", inch, 0},
    };
    std::uint64_t seed = 11;
    auto uniform = [&seed](double from, double to) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return from + (to - from) * static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double scale = c.profile.inch ? 1 / 25.4 : 1;
        const int decimals = c.profile.inch ? c.profile.inchDecimals : c.profile.numbers.decimals;
        const double step = std::pow(10.0, -decimals);
        // As the machine has it: a shift of 0.0009 mm, in program units.
        const double shift = 0.0009 * scale;
        int arcs = 0;
        for (int k = 0; k < 6000; ++k) {
            const Point centre{c.offset + uniform(-40, 40), -c.offset + uniform(-40, 40)};
            const double radius = std::exp(uniform(std::log(0.01), std::log(200.0)));
            const double a0 = uniform(0, 6.283185307179586), a1 = a0 + uniform(0.05, 3);
            const double slip = uniform(-0.0004, 0.0004);
            const Point start{centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0)};
            const Point end{centre.x + (radius + slip) * std::cos(a1),
                            centre.y + (radius + slip) * std::sin(a1)};
            BlockText text;
            GcodeMachine machine(c.profile, text, 1 << 20);
            machine.Traverse(start);
            machine.ArcFeed(end, centre, true);
            const std::string_view all = text.text.View();
            const std::size_t split = all.find('\n') + 1;
            const std::string_view traverse = all.substr(0, split), arc = all.substr(split);
            if (arc.find(c.profile.ccwArcWord) == std::string_view::npos) continue;  // a line
            ++arcs;
            const Point written{WordValue(traverse, 'X'), WordValue(traverse, 'Y')};
            const Choice plain = PlainChoice(written, {end.x * scale, end.y * scale},
                                             {centre.x * scale, centre.y * scale}, step, shift);
            const NumberFormat format{decimals, c.profile.numbers.integerDigits,
                                      c.profile.numbers.trimZeros, 0};
            for (const auto& [address, value] :
                 {std::pair{'X', plain.end.x}, std::pair{'Y', plain.end.y},
                  std::pair{'I', plain.centre.x - written.x},
                  std::pair{'J', plain.centre.y - written.y}}) {
                SCOPED_TRACE(std::string(arc));
                ASSERT_EQ(
                    WordValue(arc, address),
                    WordValue(" " + std::string(1, address) + FormatNumber(value, format), address))
                    << address;
            }
        }
        EXPECT_GT(arcs, 5000);
    }
}

}  // namespace
}  // namespace orvalia::cam
