#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "cam/model/drawing_reader.h"
#include "cam/model/flatten.h"
#include "platform/byte_source.h"

namespace orvalia::cam::testing {

// Drawings as text: pairs "code\nvalue\n" with LF line ends (the reader takes any), sections
// around them.
inline std::string P(std::string_view code, std::string_view value) {
    return std::string(code) + "\n" + std::string(value) + "\n";
}
inline std::string Section(std::string_view name, const std::string& body) {
    return P("0", "SECTION") + P("2", name) + body + P("0", "ENDSEC");
}
inline std::string Dxf(const std::string& entities, const std::string& before = "") {
    return before + Section("ENTITIES", entities) + P("0", "EOF");
}
inline std::string HeaderVar(std::string_view variable, std::string_view code,
                             std::string_view value) {
    return P("9", variable) + P(code, value);
}
inline std::string LayerEntry(std::string_view name, int flags, int colour) {
    return P("0", "LAYER") + P("2", name) + P("70", std::to_string(flags)) +
           P("62", std::to_string(colour));
}
inline std::string LayerTable(const std::string& entries) {
    return Section("TABLES", P("0", "TABLE") + P("2", "LAYER") + entries + P("0", "ENDTAB"));
}
inline std::string BlockText(std::string_view name, std::string_view baseX, std::string_view baseY,
                             const std::string& entities) {
    return P("0", "BLOCK") + P("8", "0") + P("2", name) + P("70", "0") + P("10", baseX) +
           P("20", baseY) + P("30", "0") + entities + P("0", "ENDBLK");
}
inline std::string LineText(std::string_view x1, std::string_view y1, std::string_view x2,
                            std::string_view y2, std::string_view layer = "0") {
    return P("0", "LINE") + P("8", layer) + P("10", x1) + P("20", y1) + P("30", "0") + P("11", x2) +
           P("21", y2) + P("31", "0");
}
inline std::string InsertText(std::string_view block, std::string_view x, std::string_view y,
                              const std::string& more = "", std::string_view layer = "0") {
    return P("0", "INSERT") + P("8", layer) + P("2", block) + P("10", x) + P("20", y) + more;
}

// A coordinate to a millionth, so that cos(90°) reads 0.
inline std::string Num(double v) {
    v = std::round(v * 1e6) / 1e6;
    if (v == 0) v = 0;  // no "-0"
    char text[32];
    return std::string(
        text, std::to_chars(text, text + sizeof text, v, std::chars_format::general, 10).ptr);
}

// Every path as one line: "layer: L x,y x,y | A x,y x,y c x,y ccw ...", to compare whole.
class PathText final : public PathSink {
  public:
    void Add(Path&& path) override {
        text += path.layer + ":";
        for (const Segment& s : path.segments) {
            auto point = [](Point p) { return Num(p.x) + "," + Num(p.y); };
            text += s.kind == Segment::Kind::Line ? " L " : " A ";
            text += point(s.start) + " " + point(s.end);
            if (s.kind == Segment::Kind::Arc)
                text += " c " + point(s.centre) + (s.ccw ? " ccw" : " cw");
        }
        text += path.closed ? " closed\n" : "\n";
    }
    std::string text;
};

// Reads and flattens `dxf`; the paths as text, the report in `report`.
inline std::string Flatten(const std::string& dxf, FlattenReport* report = nullptr,
                           FlattenLimits limits = {}) {
    PathText paths;
    FlattenReport local;
    Flattener flattener(limits, paths, nullptr, report ? *report : local);
    ReadDrawing(MemorySource(dxf), flattener);
    return paths.text;
}

}  // namespace orvalia::cam::testing
