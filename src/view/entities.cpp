/*
 * Collects one entity's group pairs into a value struct and draws such structs on the canvas.
 * Every reader passes a callback to ReadEntity and returns its result unchanged. Line, point, arc
 * and circle share the table-driven callback in ReadFields, while text needs a string and a face
 * works out its slot from the code. The drawing functions map in double precision and round to
 * single just before the canvas call.
 */
#include "view/entities.h"

#include "dxf/leading_number.h"
#include "dxf/reading.h"
#include "view/view_mapping.h"

namespace orvalia {

namespace {

// A handler's code table: which group code fills which value.
template <class Values>
struct Field {
    int code;
    double Values::*value;
};

template <class Values, std::size_t N>
bool ReadFields(Pass& pass, const Field<Values> (&table)[N], Values& values) {
    // A code missing from the table is ignored, and its absence from the input leaves the field at
    // its initial 0. When a code comes twice, the later value replaces the earlier one.
    return ReadEntity(pass, EndTest::BeforeCode, [&](int code, std::string_view text) {
        for (const Field<Values>& field : table) {
            if (field.code == code) {
                values.*field.value = LeadingNumber(text);
                return;
            }
        }
    });
}

constexpr Field<LineValues> kLineCodes[] = {
    {10, &LineValues::x1}, {20, &LineValues::y1}, {11, &LineValues::x2}, {21, &LineValues::y2}};
constexpr Field<PointValues> kPointCodes[] = {{10, &PointValues::x}, {20, &PointValues::y}};
constexpr Field<ArcValues> kArcCodes[] = {{10, &ArcValues::x},
                                          {20, &ArcValues::y},
                                          {40, &ArcValues::radius},
                                          {50, &ArcValues::start},
                                          {51, &ArcValues::end}};
// Codes 50 and 51 are left out, so a circle's `start` and `end` keep their 0.
constexpr Field<ArcValues> kCircleCodes[] = {
    {10, &ArcValues::x}, {20, &ArcValues::y}, {40, &ArcValues::radius}};

}  // namespace

bool ReadLineEntity(Pass& pass, LineValues& line) {
    return ReadFields(pass, kLineCodes, line);
}
bool ReadPointEntity(Pass& pass, PointValues& point) {
    return ReadFields(pass, kPointCodes, point);
}
bool ReadArcEntity(Pass& pass, ArcValues& arc) {
    return ReadFields(pass, kArcCodes, arc);
}
bool ReadCircleEntity(Pass& pass, ArcValues& circle) {
    return ReadFields(pass, kCircleCodes, circle);
}

bool ReadTextEntity(Pass& pass, TextValues& text) {
    return ReadEntity(pass, EndTest::BeforeCode, [&](int code, std::string_view value) {
        if (code == 1)
            text.text.assign(value);
        else if (code == 10)
            text.x = LeadingNumber(value);
        else if (code == 20)
            text.y = LeadingNumber(value);
    });
}

bool ReadFaceEntity(Pass& pass, FaceValues& face, bool withZ) {
    // Codes 10..13 are the X of corners 1..4, 20..23 their Y, 30..33 their Z.
    return ReadEntity(pass, EndTest::AfterCodeZero, [&](int code, std::string_view value) {
        // Code 21 gives axis 2 and corner 1, which is face.y[1], the Y of corner 2.
        const int axis = code / 10;
        const int corner = code % 10;
        // This guard keeps the index inside the four-element arrays: code 14 would give corner 4.
        // Codes below 10 would otherwise fall through to `z`. Without `withZ`, a Z group neither
        // stores a value nor touches LastCorner.
        if (code < 10 || code > 33 || corner > 3 || (axis == 3 && !withZ)) return;
        double* coordinates = axis == 1 ? face.x : axis == 2 ? face.y : face.z;
        coordinates[corner] = LeadingNumber(value);
        // Numbered from 1, because ForEachFaceEdge compares it with 4. It follows the last group
        // read, not the highest, so the order of groups decides between three and four edges.
        face.LastCorner = corner + 1;
    });
}

void DrawLineEntity(Pass& pass, const LineValues& line) {
    DrawMappedLine(pass, line.x1, line.y1, line.x2, line.y2);
}

void DrawPointEntity(Pass& pass, const PointValues& point) {
    // A point is a line from the place to itself.
    DrawMappedLine(pass, point.x, point.y, point.x, point.y);
}

void DrawArcEntity(Pass& pass, const ArcValues& arc) {
    const float cx = ToSingle(ScreenX(pass.state, arc.x), "canvas x");
    const float cy = ToSingle(ScreenY(pass.state, pass.canvas, arc.y), "canvas y");
    // A radius is a length, so it takes the scale but neither the origin nor the margin: scale 2
    // and radius 10 give 20.
    const float r =
        ToSingle(static_cast<double>(pass.state.DisplayScale) * arc.radius, "canvas radius");
    const float start = ToSingle(Radians(arc.start), "start angle");
    const float end = ToSingle(Radians(arc.end), "end angle");
    pass.canvas.DrawArc(cx, cy, r, start, end);
}

void DrawCircleEntity(Pass& pass, const ArcValues& circle) {
    // With scale 2 and MinX 10, a centre at x 30 lands at 2 * 20 + 50 = 90. Separate statements
    // fix the order of the checks, so a failure names the first value that does not fit.
    const float cx = ToSingle(ScreenX(pass.state, circle.x), "canvas x");
    const float cy = ToSingle(ScreenY(pass.state, pass.canvas, circle.y), "canvas y");
    const float r =
        ToSingle(static_cast<double>(pass.state.DisplayScale) * circle.radius, "canvas radius");
    pass.canvas.DrawCircle(cx, cy, r);
}

}  // namespace orvalia
