#include "dxf/analysis.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dxf/display.h"
#include "dxf/entity_pass.h"
#include "dxf/leading_number.h"
#include "dxf/reading.h"
#include "dxf/single.h"
#include "dxf/substring_index.h"
#include "platform/canvas.h"

namespace orvalia {

namespace {

// One axis of the extents, with its "first value" flag.
struct Axis {
    float& min;
    float& max;
    bool first = true;

    void Count(float single) {
        if (first) {
            max = single;
            min = max;
            first = false;
        } else if (single > max) {
            max = single;
        } else if (single < min) {
            min = single;
        }
    }
};

// The value of a counted group, as the extents hold it. A value that no single holds fails
// the analysis, with a message that names the value's line so that the user can find it.
float CountedValue(const GroupPair& pair) {
    const std::int64_t line = pair.line + 1;
    auto at = [&] { return " at line " + std::to_string(line); };
    double value;
    try {
        value = LeadingNumber(pair.value);
    } catch (const Failure& failure) {
        throw Failure(failure.what() + at(), line);
    }
    if (!(std::fabs(value) < kSingleOverflow)) {
        throw Failure("the value " + ShortNumber(value) + at() + " is beyond single precision",
                      line);
    }
    return static_cast<float>(value);
}

// Rounds to the nearest whole number, ties to even, as a 16-bit signed number would hold it.
float RoundScaleToNearest(float scale) {
    if (scale >= 32767.5f) {
        throw Failure("the display scale " + ShortNumber(scale) +
                      " is too large: the drawing is too small to fit the canvas");
    }
    return std::nearbyint(scale);
}

}  // namespace

void FitDisplayScale(Main& state, float width, float height, ScaleRounding rounding) {
    const bool formsX = state.MaxX != state.MinX;
    const bool formsY = state.MaxY != state.MinY;
    float ratioX = 0;
    float ratioY = 0;
    const bool layout = rounding == ScaleRounding::Down;
    auto ratio = [&](double room, double extent) {
        const double r = room / extent;
        // The layout must not fail: a canvas that the drawing cannot fill keeps the largest scale.
        if (layout && !(std::fabs(r) < kSingleOverflow))
            return std::copysign(3.4e38f, static_cast<float>(r));
        return ToSingle(r, "display scale");
    };
    if (formsX)
        ratioX =
            ratio(static_cast<double>(width) - 100, static_cast<double>(state.MaxX) - state.MinX);
    if (formsY)
        ratioY =
            ratio(static_cast<double>(height) - 100, static_cast<double>(state.MaxY) - state.MinY);

    float scale = 1;
    if (formsX && formsY)
        scale = ratioX > ratioY ? ratioY : ratioX;
    else if (formsX)
        scale = ratioX;
    else if (formsY)
        scale = ratioY;

    if (scale > 10) scale = layout ? std::floor(scale) : RoundScaleToNearest(scale);
    state.DisplayScale = scale;
}

void AnalyseDrawing(Session& session, Findings* findings) {
    Main& state = session.state;
    Window& window = session.window;
    Axis x{state.MinX, state.MaxX};
    Axis y{state.MinY, state.MaxY};
    Axis z{state.MinZ, state.MaxZ};
    bool counting = false;
    bool hasBlocks = false;
    bool hasFaces = false;
    std::string layerList;
    SubstringIndex layerIndex;  // of layerList, for the test "occurs anywhere inside it"
    PairText lastLayer;         // the name checked last is in the list, so need not be searched for
    bool haveLastLayer = false;

    window.ProcessPendingEvents();
    {
        GroupReader input = OpenDrawingInput(session);
        Pass pass{state, window, session.canvas, input};
        SkipToEntities(pass);
        GroupPair& pair = state.CurrentPair;
        while (!input.AtEnd()) {
            ReadGroupPair(pass);
            NormaliseDecimalComma(pair.value);
            const int code = GroupCode(pair);
            if (code == 0) {
                const std::string_view kind = pair.value;
                counting = kind == "VERTEX" || kind == "ARC" || kind == "LINE" || kind == "POINT" ||
                           kind == "TEXT" || kind == "3DFACE";
                if (kind == "3DFACE") hasFaces = true;
                if (kind == "INSERT") hasBlocks = true;
            }
            if (!counting) continue;
            switch (code) {
                case 8:
                    if (haveLastLayer && pair.value == lastLayer) break;
                    if (!layerIndex.Contains(pair.value)) {
                        layerList += pair.value;
                        layerList += "\r\n";
                        layerIndex.Append(pair.value);
                        layerIndex.Append("\r\n");
                    }
                    lastLayer = pair.value;
                    haveLastLayer = true;
                    break;
                case 10:
                case 11:
                case 12:
                case 13:
                    x.Count(CountedValue(pair));
                    break;
                case 20:
                case 21:
                case 22:
                case 23:
                    y.Count(CountedValue(pair));
                    break;
                case 30:
                case 31:
                case 32:
                case 33:
                    z.Count(CountedValue(pair));
                    break;
                default:
                    break;
            }
        }
    }  // the input is closed here, on every path

    FitDisplayScale(state, session.canvas.Width(), session.canvas.Height(),
                    ScaleRounding::ToNearest);

    ShowScaleAndExtents(window, state);

    const auto names = std::count(layerList.begin(), layerList.end(), '\r');
    if (names > 1) {
        window.ShowMessage(std::to_string(names) + " layer names found: \r\n" + layerList);
    }
    if (hasBlocks) window.ShowMessage(kBlocksNotice);
    if (hasFaces) window.ShowMessage(kFacesNotice);
    window.SetEnabled(Button::cmd3DFACE, hasFaces);
    if (findings) *findings = Findings{std::move(layerList), hasBlocks, hasFaces};
}

}  // namespace orvalia
