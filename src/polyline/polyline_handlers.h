#pragma once

#include "dxf/pass.h"

namespace orvalia {

// The POLYLINE handlers: they walk the vertex list and return with the SEQEND pair in
// CurrentPair. PlotPolyline draws every segment; PolylineToIso writes a rapid move to the
// first vertex and a block for every segment, each before drawing the segment as the plot does.
void PlotPolyline(Pass& pass);
void PolylineToIso(Pass& pass);

}  // namespace orvalia
