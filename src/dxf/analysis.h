#pragma once

#include <string>
#include <string_view>

#include "dxf/main_state.h"
#include "dxf/session.h"

namespace orvalia {

inline constexpr std::string_view kBlocksNotice = "DXF-File contains blocks - not full supported!";
inline constexpr std::string_view kFacesNotice =
    "Found 3DFace data - will be plotted only on XY-projection, or use 3DFACE to plot "
    "projections on XY, XZ and YZ planes";

// How FitDisplayScale makes a scale above 10 whole: the analysis rounds to nearest (ties to
// even), the window layout rounds down.
enum class ScaleRounding { ToNearest, Down };

// Fits DisplayScale so that the extents fill a canvas of width × height twips with a margin of
// 50 twips on each side. An axis without extent forms no ratio: the other axis decides alone,
// and with neither the scale is 1. ToNearest fails on a scale of 32767.5 or more (it is
// rounded as a 16-bit number); Down never fails.
void FitDisplayScale(Main& state, float width, float height, ScaleRounding rounding);

// One pass over the ENTITIES section: extents, layers, blocks and faces; then the fitted scale
// and the extents in the text boxes, the notices, and the 3DFACE button's state. The input is
// the file named by LabelFileName. A failure leaves the text boxes and the button untouched.
// `findings`, when given, receives what the analysis found.
struct Findings {
    std::string layerList;  // the distinct layer names, each followed by CR LF
    bool hasBlocks = false;
    bool hasFaces = false;
};
void AnalyseDrawing(Session& session, Findings* findings = nullptr);

}  // namespace orvalia
