#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cam/model/transform.h"

namespace orvalia::cam {

// The drawing's unit from $INSUNITS: its name and millimetres per drawing unit. A drawing
// without it, or unitless (0), is taken as millimetres.
struct Units {
    int code = 0;
    const char* name = "unitless";
    double toMillimetres = 1;
};
// The unit of an $INSUNITS value; nullptr name for a value the DXF reference does not define.
Units UnitsOf(std::int64_t insunits);

struct Header {
    std::string acadver;
    std::string codepage;
    Units units;
    bool hasMeasurement = false;
    int measurement = 0;  // 0 imperial, 1 metric: only reported
};

struct Layer {
    std::string name;
    bool frozen = false;
    bool off = false;  // a negative colour
    bool Hidden() const { return frozen || off; }
};

// A polyline vertex in its OCS, with the bulge of the segment that starts at it.
struct Vertex {
    double x = 0, y = 0, bulge = 0;
    double z = 0;  // a 3D POLYLINE's vertices are world points
};

enum class Kind : std::uint8_t {
    Line,
    Point,
    Arc,
    Circle,
    LwPolyline,
    Polyline,  // 2D, its VERTEX entities gathered
    Insert,    // MINSERT too: columns and rows above 1
    Text,
    MText,
    Face,
    Ellipse,  // kept as raw pairs until the curve stage reads them
    Spline,
    Other,  // read and counted, not drawn: `name` says what it is
};

// One entity as read, in its own coordinates (OCS where the kind has one).
struct Entity {
    Kind kind = Kind::Other;
    std::string name;   // the DXF kind as written: "LINE", "HATCH", ...
    std::string layer;  // "0" when not given
    std::int64_t line = 0;
    Vec3 extrusion{0, 0, 1};
    Vec3 p[4];  // LINE: ends; POINT, ARC, CIRCLE, TEXT, INSERT: p[0]; 3DFACE: corners
    double radius = 0;
    double startAngle = 0, endAngle = 360;  // degrees (ARC)
    double elevation = 0;                   // LWPOLYLINE
    bool closed = false;
    bool mesh = false;    // a POLYLINE that is a mesh or a polyface
    bool threeD = false;  // a 3D POLYLINE
    std::vector<Vertex> vertices;
    // INSERT: the block, its scale, rotation (degrees) and the MINSERT array.
    std::string text;  // TEXT, MTEXT: the text; INSERT: the block name
    Vec3 scale{1, 1, 1};
    double rotation = 0;
    std::int64_t columns = 1, rows = 1;
    double columnSpacing = 0, rowSpacing = 0;
    // ELLIPSE, SPLINE: every numeric pair (code, value) in file order, for the curve stage.
    std::vector<std::pair<int, double>> raw;
};

struct Block {
    std::string name;
    Vec3 base;
    std::vector<Entity> entities;
};

// What the reader keeps of the drawing: everything except the ENTITIES section, which it streams.
struct Drawing {
    Header header;
    std::vector<Layer> layers;  // the layer table in file order
    std::unordered_map<std::string, std::size_t> layerIndex;
    std::unordered_map<std::string, Block> blocks;
    std::map<std::string, std::int64_t> entityCounts;  // by kind read, blocks included

    // Layer and block names compare without case, as CAD programs treat them; these maps are
    // keyed by the upper-case name.
    const Layer* FindLayer(const std::string& upperName) const {
        const auto found = layerIndex.find(upperName);
        return found == layerIndex.end() ? nullptr : &layers[found->second];
    }
};

}  // namespace orvalia::cam
