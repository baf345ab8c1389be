#pragma once

#include <cstdint>
#include <string>

#include "commands/navigation.h"

namespace orvalia {

// The status bar's texts, with `decimal` as the decimal separator of the numbers.
std::string CoordinatesText(DrawingPoint point, char decimal);
std::string CountsText(std::int64_t entities, std::int64_t blocks);
// After the ISO pass: how many blocks went to which file, or what failed.
std::string ProgramText(std::int64_t blocks, const std::string& path, const std::string& failure);

}  // namespace orvalia
