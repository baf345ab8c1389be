#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cam/model/path.h"

namespace orvalia::cam {

// Where the tour enters one contour: an open contour from its start or (reversed) from its
// end; a closed one at a point of its segment `segment`, fraction `at` along it (0: the
// segment's start), where it also ends.
struct Visit {
    std::size_t contour = 0;
    bool reversed = false;  // open contours only
    std::size_t segment = 0;
    double at = 0;
    Point entry, exit;
};

struct OrderOptions {
    Point start;               // where the tool stands before the first cut
    std::uint64_t budget = 0;  // units of work for the improving moves; 0: sized by the count
};

// A tour over all contours with short rapid travel, without a return to the start: greedy
// nearest neighbour from the start, improved by 2-opt and or-opt moves and by moving the entry
// of each closed contour to its best point. Every contour comes after all contours whose
// `parent` it is (holes before their outline). The work is bounded by the budget, never by a
// clock, so the same input always gives the same tour.
std::vector<Visit> OrderContours(const std::vector<Path>& contours,
                                 const std::vector<std::size_t>& parent,
                                 const OrderOptions& options = {});

// A stretch toured: its visits, and its contours turned as they are cut (`Turned`), each with
// its cut length (`Length` of the turned contour), in the tour's order.
struct TouredStretch {
    std::vector<Visit> visits;
    std::vector<Path> paths;
    std::vector<double> lengths;
};

// The tour of one stretch of a large drawing, planned alone: the greedy tour, improved by the
// moves and the entries' slides as far as the budget goes (0: the budget of a drawing of that
// many contours); then the stretch's contours moved out of `contours` and turned. Every contour
// must have something to cut. The lengths come from what the planning worked out of every
// segment, to the bit as Length gives them.
TouredStretch TourStretch(std::span<Path> contours, std::span<const std::size_t> parent,
                          const OrderOptions& options);

// The contour as the visit cuts it: a closed one from its entry round to it again (the segment
// it is entered on split in two there), an open one from the end it is entered at.
Path Turned(Path&& contour, const Visit& visit);

// The rapid travel of a tour from `start`, without a return.
double RapidLength(const std::vector<Visit>& tour, Point start);

}  // namespace orvalia::cam
