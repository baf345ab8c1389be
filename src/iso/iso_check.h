#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalia {

// How far the centre of a G02/G03 block may lie from being equidistant to the block's start
// and end point. The program carries X, Y, I and J rounded to three decimals, each off by up
// to 0.0005, so a true circle can come out uneven by four such halves; a controller rejects an
// arc whose two radii differ by more than a few thousandths of a millimetre.
inline constexpr double kArcRadiusTolerance = 0.002;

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
// kArcRadiusTolerance. Returns nothing when the program is sound.
std::optional<IsoProblem> CheckIsoProgram(std::string_view program);

}  // namespace orvalia
