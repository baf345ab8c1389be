#pragma once

#include <string_view>

#include "dxf/pass.h"

namespace orvalia {

// One block of the program: the next block number, the G word with a blank on each side
// (" G00 "), "X" x " Y" y, and ";". An arc block also carries " I" i " J" j and ends in "; ".
void WriteMove(Pass& pass, std::string_view gWord, double x, double y);
void WriteArcMove(Pass& pass, std::string_view gWord, double x, double y, double i, double j);
// A block of its own text after the number (the header and end blocks).
void WriteTextBlock(Pass& pass, std::string_view text);

}  // namespace orvalia
