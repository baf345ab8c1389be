#pragma once

#include <vector>

#include "cam/model/path.h"

namespace orvalia::cam {

// Ends closer than this are one point: a thousandth of a millimetre, the resolution of the
// programs written (three decimals), so that no joint is visible in a program.
inline constexpr double kJoinTolerance = 0.001;

struct JoinOptions {
    double tolerance = kJoinTolerance;
    bool perLayer = false;  // join only pieces of the same layer
};

// Joins the open paths whose ends meet within the tolerance into contours, reversing pieces as
// needed; paths already closed pass as they are. Where three or more ends meet, a choice that
// closes a contour wins, then the longest run. Every piece lands in exactly one contour, and
// every segment starts exactly where the one before it ends. The contours come in the order of
// their first piece in the input. Fails (Failure) on a coordinate that is not finite.
std::vector<Path> JoinPaths(std::vector<Path> pieces, const JoinOptions& options = {});

}  // namespace orvalia::cam
