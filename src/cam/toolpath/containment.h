#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "cam/model/path.h"
#include "cam/toolpath/geometry.h"

namespace orvalia::cam {

inline constexpr std::size_t kNoContour = std::numeric_limits<std::size_t>::max();

// For every contour, the smallest closed contour that contains it (kNoContour for none): the
// part a hole belongs to, at any depth of nesting. A contour lies inside another when a point
// of it that is not on the other's boundary lies inside, the other's box holds its box and
// the other encloses more area; contours that only touch, or coincide, contain nothing of
// each other. Candidates come from a tree of boxes, so the work stays near n log n for a
// sheet of parts.
// `byPlace`: the contours come laid out by place (JoinOptions::byPlace), which the search for
// candidates then follows; the result is the same either way. `extents`, if given, are
// ContourExtents(contours), worked out elsewhere.
struct Extents;
std::vector<std::size_t> ContainingContours(const std::vector<Path>& contours, bool byPlace = false,
                                            const Extents* extents = nullptr);

// Each contour's box and, for a closed one, the area it encloses (0 for an open one): what the
// search for containers asks of every contour, worked out where the contour is made when it can
// be, while its segments are at hand.
struct Extents {
    std::vector<Box> boxes;
    std::vector<double> areas;
    // Whether every contour is closed (and not empty), where whoever worked out the extents
    // knows it.
    std::optional<bool> allClosed;
    void Of(std::size_t c, const Path& contour);  // the extents of contour c, into place c
};

// How many closed contours enclose each contour (0 for an outline, 1 for its holes, ...).
std::vector<std::size_t> NestingDepths(std::span<const std::size_t> parent);

}  // namespace orvalia::cam
