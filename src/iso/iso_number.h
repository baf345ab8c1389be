#pragma once

#include <string>

#include "dxf/main_state.h"

namespace orvalia {

// Coordinates larger than this have no sensible place in a machine program (a kilometre is
// 1e6 mm); beyond it the three decimals would no longer be exact either.
inline constexpr double kLargestIsoValue = 1e12;

// A coordinate by the pattern "0000.000": at least four digits before the point, exactly three
// after it, rounded to nearest with halves away from zero, a minus sign for negative values
// (but not for one that rounds to zero), always ".". NaN, infinities and values of
// kLargestIsoValue or more are a Failure.
std::string IsoNumber(double value);
void AppendIsoNumber(std::string& out, double value);
// The same written at p, which has kIsoNumberRoom characters; returns the end.
inline constexpr std::size_t kIsoNumberRoom = 24;  // "-" and 12 + "." + 3 digits
char* WriteIsoNumber(char* p, double value);

// "N" and BlockNumber with at least five digits; then BlockNumber grows by one.
std::string NextBlockNumber(Main& state);
void AppendNextBlockNumber(std::string& out, Main& state);
// The same written at p, which has kBlockNumberRoom characters; returns the end.
inline constexpr std::size_t kBlockNumberRoom = 16;  // "N" and up to 10 digits
char* WriteNextBlockNumber(char* p, Main& state);

}  // namespace orvalia
