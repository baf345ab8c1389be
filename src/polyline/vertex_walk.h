#pragma once

#include <cmath>
#include <cstdint>

#include "dxf/leading_number.h"
#include "dxf/reading.h"

namespace orvalia {

// The flags of a group 70 pair as the 32-bit integer nearest their value, ties to even; a
// value out of that range is a Failure naming its line.
std::int32_t PolylineFlags(const GroupPair& pair);

// The walk over a POLYLINE's vertex list up to its SEQEND, which it leaves in CurrentPair. It
// does not tell the POLYLINE's own groups from its vertices': the header's 10/20 land in the
// current point and any group 70 with its lowest bit set closes the polyline. A vertex's groups
// follow its "VERTEX" pair, so each VERTEX pair completes the vertex before it.
//
// onFirst(x, y) comes once the first vertex is complete; onSegment(xs, ys, xe, ye, bulge) for
// every segment, the closing one of a closed polyline last. A polyline of fewer than two
// vertices yields neither: a cut from its reference point, or back to a first vertex that was
// never read, is nothing the drawing meant. At the end of input the walk stops at once and
// segments not yet yielded are dropped.
template <class OnFirst, class OnSegment>
void WalkVertices(Pass& pass, OnFirst&& onFirst, OnSegment&& onSegment) {
    double x = 0, y = 0, bulge = 0;
    double previousX = 0, previousY = 0, previousBulge = 0;
    double firstX = 0, firstY = 0;
    std::int64_t vertices = -1;  // VERTEX pairs seen, from -1: 1 once vertex 1 is complete
    bool closed = false;
    GroupPair& pair = pass.state.CurrentPair;
    for (;;) {
        ReadGroupPair(pass);
        if (pass.input.AtEnd()) return;
        if (pair.value == "SEQEND") break;
        NormaliseDecimalComma(pair.value);
        switch (GroupCode(pair)) {
            case 10:
                x = LeadingNumber(pair.value);
                break;
            case 20:
                y = LeadingNumber(pair.value);
                break;
            case 42:
                bulge = LeadingNumber(pair.value);
                break;
            case 70:
                if (PolylineFlags(pair) & 1) closed = true;
                break;
            case 0:
                if (pair.value != "VERTEX") break;
                ++vertices;
                if (vertices == 1) {
                    firstX = x;
                    firstY = y;
                    onFirst(x, y);
                } else if (vertices > 1) {
                    onSegment(previousX, previousY, x, y, previousBulge);
                }
                previousBulge = bulge;
                bulge = 0;
                previousX = x;
                previousY = y;
                break;
            default:
                break;
        }
    }
    if (vertices < 1) return;
    onSegment(previousX, previousY, x, y, previousBulge);
    if (closed) onSegment(x, y, firstX, firstY, bulge);
}

}  // namespace orvalia
