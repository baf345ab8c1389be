#pragma once

#include <cstdint>

#include "dxf/group_pair.h"

namespace orvalia {

// The module state of the main window, shared by every command: the drawing extents (MinX and
// MinY are also the view origin), the display scale in canvas twips per drawing unit, the pair
// last read, and the number of the next ISO block.
struct Main {
    float MinX = 0, MinY = 0, MinZ = 0;
    float MaxX = 0, MaxY = 0, MaxZ = 0;
    float DisplayScale = 1;
    GroupPair CurrentPair;
    std::int32_t BlockNumber = 0;
};

}  // namespace orvalia
