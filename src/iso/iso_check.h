#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalia {

// How far the centre of a G02/G03 block may lie from being equidistant to the block's start
// and end point. The program carries the start, the end, I and J rounded to three decimals:
// each moves by up to 0.0005 in X and in Y, 0.0005 * sqrt(2) as a distance, so the two radii
// of a true circle can come out up to four such distances apart (0.00283). Real arcs do: an
// ARC of radius 0.19 around (4857.67, -3518.83) comes out 0.0022 uneven. Controllers allow
// more (tens of micrometres).
inline constexpr double kArcRadiusTolerance = 4 * 0.0005 * 1.4142135623730951;
// Beyond the rounding, the double arithmetic that made the values errs by a few units in the
// last place of the largest of them.
inline constexpr double kArcRelativeTolerance = 1e-15;

// The first thing wrong with a program: the line (1-based) and what is wrong there.
struct IsoProblem {
    std::int64_t line = 0;
    std::string what;
    std::string Message() const { return "line " + std::to_string(line) + ": " + what; }
};

// Checks a whole ISO program as the ISO pass writes it: the two header blocks, entity blocks
// "Nnnnnn G00 X… Y…;" and G01 likewise, "Nnnnnn G02 X… Y… I… J…; " and G03 likewise, and the
// end block last; block numbers N00000, N00001, … without gaps; every line ended by CR LF;
// no "nan", "inf" or "," anywhere; and every arc's centre (its start, the previous block's
// end point, plus I and J) as far from its start as from its end, within
// kArcRadiusTolerance (and kArcRelativeTolerance of the coordinates' size). Returns nothing
// when the program is sound.
std::optional<IsoProblem> CheckIsoProgram(std::string_view program);

}  // namespace orvalia
