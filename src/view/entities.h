#pragma once

#include <string>

#include "dxf/pass.h"

namespace orvalia {

// The values of one entity as its handlers read them, each starting at 0. The reading and the
// drawing are shared by the plot handlers and their ISO twins.

struct LineValues {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct PointValues {
    double x = 0, y = 0;
};
// ARC and CIRCLE: centre, radius, and (ARC only) the angles in degrees.
struct ArcValues {
    double x = 0, y = 0, radius = 0, start = 0, end = 0;
};
struct TextValues {
    std::string text;
    double x = 0, y = 0;
};
// A 3D face: four corners, and the corner named by the last corner group (-1 when none was).
struct FaceValues {
    double x[4] = {}, y[4] = {}, z[4] = {};
    int LastCorner = -1;
};

// The edges of a face: 1-2, 2-3, and then 3-4 and 4-1 when the last corner group named corner
// 4, or else 3-1. Corners are passed as indices 0..3.
template <class OnEdge>
void ForEachFaceEdge(const FaceValues& face, OnEdge&& edge) {
    edge(0, 1);
    edge(1, 2);
    if (face.LastCorner == 4) {
        edge(2, 3);
        edge(3, 0);
    } else {
        edge(2, 0);
    }
}

// Each reader returns false when the input ended before the entity was complete.
bool ReadLineEntity(Pass& pass, LineValues& line);
bool ReadPointEntity(Pass& pass, PointValues& point);
bool ReadArcEntity(Pass& pass, ArcValues& arc);
bool ReadCircleEntity(Pass& pass, ArcValues& circle);
bool ReadTextEntity(Pass& pass, TextValues& text);
// withZ: the projection pass reads the Z groups as corner groups too.
bool ReadFaceEntity(Pass& pass, FaceValues& face, bool withZ);

void DrawLineEntity(Pass& pass, const LineValues& line);
void DrawPointEntity(Pass& pass, const PointValues& point);
void DrawArcEntity(Pass& pass, const ArcValues& arc);
void DrawCircleEntity(Pass& pass, const ArcValues& circle);

// pi as every angle here is worked out with it, a few units in the last place below the
// full-precision value; degrees become radians as (degrees / 180) * pi.
inline constexpr double kPi = 3.14159265358979;
inline double Radians(double degrees) {
    return (degrees / 180) * kPi;
}

}  // namespace orvalia
