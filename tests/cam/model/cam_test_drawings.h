/*
 * Builds DXF drawings as text, runs them through the reader and the flattener, and turns all that
 * comes out into text that a test can compare whole. The builders nest: pairs make entities,
 * entities make blocks and sections, and Dxf closes the file. RunFlatten does one run, straight or
 * through an EntityPipe, with text-collecting sinks, and keeps the failure beside the output that
 * came before it. Flatten does the run all three ways, expects them to agree and throws the
 * failure, if there was one.
 */
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cam/model/drawing_reader.h"
#include "cam/model/entity_pipe.h"
#include "cam/model/flatten.h"
#include "platform/byte_source.h"
#include "platform/failure.h"

namespace orvalia::cam::testing {

// Drawings as text: pairs "code\nvalue\n" with LF line ends (the reader takes any), sections
// around them.
inline std::string P(std::string_view code, std::string_view value) {
    return std::string(code) + "\n" + std::string(value) + "\n";
}
inline std::string Section(std::string_view name, const std::string& body) {
    return P("0", "SECTION") + P("2", name) + body + P("0", "ENDSEC");
}
// `before` takes whole sections, such as tables and blocks, which the reader then meets ahead of
// the entities that use them. Its lines push the entities' line numbers up.
inline std::string Dxf(const std::string& entities, const std::string& before = "") {
    return before + Section("ENTITIES", entities) + P("0", "EOF");
}
inline std::string HeaderVar(std::string_view variable, std::string_view code,
                             std::string_view value) {
    return P("9", variable) + P(code, value);
}
// In the flags, bit 1 marks a frozen layer; a negative colour marks one that is off.
// LayerEntry("OFF", 0, -1) is thus hidden without being frozen.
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
// Coordinates are text, not numbers, so that a test can write "nan", "1e400" or "1 mm" where a
// number belongs.
inline std::string LineText(std::string_view x1, std::string_view y1, std::string_view x2,
                            std::string_view y2, std::string_view layer = "0") {
    return P("0", "LINE") + P("8", layer) + P("10", x1) + P("20", y1) + P("30", "0") + P("11", x2) +
           P("21", y2) + P("31", "0");
}
// `more` goes at the end of the entity and takes further pairs as they are, such as a scale, a
// rotation or the counts and spacing of an array.
inline std::string InsertText(std::string_view block, std::string_view x, std::string_view y,
                              const std::string& more = "", std::string_view layer = "0") {
    return P("0", "INSERT") + P("8", layer) + P("2", block) + P("10", x) + P("20", y) + more;
}

// A coordinate to a millionth, so that cos(90°) reads 0.
inline std::string Num(double v) {
    // Rounding comes first: cos(90°) computes as about 6e-17 and becomes 0 here. The ten
    // significant digits used below can cut further: 12345.678901 prints as 12345.6789.
    v = std::round(v * 1e6) / 1e6;
    // -0.0 == 0 holds, so this turns a negative zero into a positive one, which prints without a
    // sign.
    if (v == 0) v = 0;  // no "-0"
    char text[32];
    return std::string(
        text, std::to_chars(text, text + sizeof text, v, std::chars_format::general, 10).ptr);
}

// Every path as one line: "layer: L x,y x,y | A x,y x,y c x,y ccw ...", to compare whole.
class PathText final : public PathSink {
  public:
    // Takes the path by rvalue but only reads it; the text grows from call to call, so it also
    // records the order in which paths arrive.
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

// The preview's items, one a line.
class PreviewText final : public PreviewSink {
  public:
    void Text(Vec3 at, const std::string& s) override { text += "text " + At(at) + " " + s + "\n"; }
    void Point(Vec3 at) override { text += "point " + At(at) + "\n"; }
    void FaceEdge(Vec3 a, Vec3 b) override { text += "edge " + At(a) + " " + At(b) + "\n"; }
    std::string text;

  private:
    static std::string At(Vec3 p) { return Num(p.x) + "," + Num(p.y) + "," + Num(p.z); }
};

// What the flattening reported and the reader kept of the drawing, as text.
inline std::string ReportText(const FlattenReport& r) {
    std::string text = "paths " + std::to_string(r.paths) + " segments " +
                       std::to_string(r.segments) + " pieces " + std::to_string(r.curvePieces) +
                       " copies " + std::to_string(r.blocksExpanded) + "\nhidden";
    for (const std::string& layer : r.hiddenLayers) text += " " + layer;
    for (const auto& [kind, reasons] : r.skipped) {
        for (const auto& [reason, count] : reasons)
            text += "\nskipped " + kind + " " + reason + " " + std::to_string(count);
    }
    return text + "\n";
}
inline std::string DrawingText(const Drawing& d) {
    // A drawing without a measurement setting shows as -1, which keeps it apart from one that sets
    // 0.
    std::string text = "acadver " + d.header.acadver + " codepage " + d.header.codepage +
                       " units " + std::to_string(d.header.units.code) + " measurement " +
                       std::to_string(d.header.hasMeasurement ? d.header.measurement : -1) + "\n";
    for (const Layer& layer : d.layers)
        text += "layer " + layer.name + (layer.frozen ? " frozen" : "") +
                (layer.off ? " off" : "") + "\n";
    // Goes through an ordered map so that the block lines come sorted by name, in whatever order
    // d.blocks hands them out.
    std::map<std::string, std::size_t> blocks;
    for (const auto& [name, block] : d.blocks) blocks[name] = block.entities.size();
    for (const auto& [name, count] : blocks)
        text += "block " + name + " " + std::to_string(count) + "\n";
    for (const auto& [kind, count] : d.entityCounts)
        text += "read " + kind + " " + std::to_string(count) + "\n";
    return text;
}

// One reading and flattening, straight or through an EntityPipe (on its thread, or inline):
// everything it gave, as text.
enum class Through { Flattener, Pipe, PipeInline };
// An empty failure means that the run ended normally. The comparison covers all five texts, so two
// runs are equal only if they also failed with the same words after the same output.
struct FlattenRun {
    std::string paths, preview, report, drawing, failure;
    friend bool operator==(const FlattenRun&, const FlattenRun&) = default;
};
// Paths, preview and report are filled in even when the run fails, with what came before the
// failure; `drawing` then stays empty, as ReadDrawing returned nothing. A caller that passes
// `report` gets the numbers themselves as well as their text.
inline FlattenRun RunFlatten(const std::string& dxf, Through through, FlattenLimits limits = {},
                             FlattenReport* report = nullptr) {
    PathText paths;
    PreviewText preview;
    FlattenReport local;
    FlattenReport& flattened = report ? *report : local;
    Flattener flattener(limits, paths, &preview, flattened);
    FlattenRun run;
    try {
        Drawing drawing;
        if (through == Through::Flattener) {
            drawing = ReadDrawing(MemorySource(dxf), flattener);
        } else {
            // The pipe lives in this block, so it is destroyed before the sinks and the report are
            // read below, also when ReadDrawing throws.
            EntityPipe pipe(flattener, through == Through::Pipe);
            drawing = ReadDrawing(MemorySource(dxf), pipe);
        }
        run.drawing = DrawingText(drawing);
    } catch (const std::exception& failure) {
        run.failure = failure.what();
    }
    run.paths = paths.text;
    run.preview = preview.text;
    run.report = ReportText(flattened);
    return run;
}

// Reads and flattens `dxf`; the paths as text, the report in `report`. The pipe's two ways give
// the same, failure and all.
inline std::string Flatten(const std::string& dxf, FlattenReport* report = nullptr,
                           FlattenLimits limits = {}) {
    // The caller's report goes to this run alone; the two runs below fill reports of their own, so
    // its counts are not added up three times.
    const FlattenRun straight = RunFlatten(dxf, Through::Flattener, limits, report);
    EXPECT_EQ(RunFlatten(dxf, Through::Pipe, limits), straight);
    EXPECT_EQ(RunFlatten(dxf, Through::PipeInline, limits), straight);
    // Thrown after the comparisons, so a faulty drawing too is checked to fail alike in all three
    // ways.
    if (!straight.failure.empty()) throw Failure(straight.failure);
    return straight.paths;
}

}  // namespace orvalia::cam::testing
