#pragma once

#include <cstdint>

#include "cam/machine/profile.h"
#include "cam/toolpath/plan.h"

namespace orvalia {

// The cam road's choices, one plain struct that the batch command's flags and the window's
// Settings menu both fill. Each stage of the road adds its own fields here.
struct CamSettings {
    enum class Mode { Exact, Cam };
    Mode mode = Mode::Exact;  // Exact: the specified road, byte for byte; Cam: the whole drawing
    // Segments and block copies the expansion may make before it fails (a MINSERT of 10^9
    // copies would otherwise run for hours).
    std::int64_t maxSegments = 10'000'000;
    // The machine the program is for: a profile by name or file, the numbers of the cut.
    cam::ProfileChoice machine;
    // How far (mm) the arcs cut for a curve (ellipse, spline, an arc in an unevenly scaled
    // block) may stand off it: with the program's numbers rounded to 0.001 mm, the default keeps
    // the cut within 0.005 mm of the curve.
    double tolerance = 0.002;
    // The toolpath: drawing order (the default) or joined and toured, the join tolerance and
    // layers, the start point, the milling direction.
    cam::PlanOptions plan;
};

}  // namespace orvalia
