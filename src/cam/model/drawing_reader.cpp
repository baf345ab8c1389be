/*
 * Turns a stream of DXF group-code pairs into a Drawing, and hands the entities of the ENTITIES
 * section one at a time to a sink instead of storing them. ReadDrawing builds a Reader, whose
 * section loop picks a method by section name; block entities and streamed entities go through the
 * same ReadEntity. The methods share one pair of lookahead: each starts on the current pair and
 * returns whether there is still a pair in hand for its caller. The sink sees the Drawing while it
 * is being filled, so it is told before a later section changes what earlier entities were handed
 * over with.
 */
#include "cam/model/drawing_reader.h"

#include <string>
#include <string_view>

#include "cam/model/curves/nurbs.h"
#include "cam/model/dxf_pairs.h"
#include "cam/model/text_decoding.h"
#include "platform/failure.h"

namespace orvalia::cam {

namespace {

// Codes whose values are reals (the DXF reference's ranges): read strictly wherever they stand,
// so that a NaN or 1e400 in any entity is a failure, not a value some later stage trips on.
bool IsRealCode(int code) {
    // The gaps matter as much as the ranges: 70 and 90 carry integers and 100 carries text, so
    // none of them may be read as a real. For an ELLIPSE or SPLINE this test also decides which
    // values are kept.
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
           (code >= 210 && code <= 239) || (code >= 460 && code <= 469) ||
           (code >= 1010 && code <= 1059);
}

// A polyline's vertices beyond this are not a drawing but an attack on memory.
constexpr std::size_t kMaxVertices = std::size_t{1} << 26;
// A SPLINE's values: its control points, fit points, knots and weights at the curve stage's
// bound on points, each point three values.
constexpr std::size_t kMaxCurvePairs = 8 * curves::kMaxControlPoints;

// Folds ASCII letters only and leaves other bytes alone, so multi-byte characters survive and the
// result does not depend on the locale. Layer and block keys are made here, so a lookup must fold
// its name the same way: "Cut" and "CUT" meet, while "é" and "É" stay different.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Matches the exact spelling, so "line" is Other while "LINE" is Line. MINSERT shares Insert's
// kind, since the two differ only in the array values.
Kind KindOf(std::string_view name) {
    struct Known {
        std::string_view name;
        Kind kind;
    };
    static constexpr Known kKinds[] = {
        {"LINE", Kind::Line},     {"POINT", Kind::Point},           {"ARC", Kind::Arc},
        {"CIRCLE", Kind::Circle}, {"LWPOLYLINE", Kind::LwPolyline}, {"POLYLINE", Kind::Polyline},
        {"INSERT", Kind::Insert}, {"MINSERT", Kind::Insert},        {"TEXT", Kind::Text},
        {"MTEXT", Kind::MText},   {"3DFACE", Kind::Face},           {"ELLIPSE", Kind::Ellipse},
        {"SPLINE", Kind::Spline},
    };
    for (const Known& known : kKinds) {
        if (known.name == name) return known.kind;
    }
    return Kind::Other;
}

// Good for a single Read, which moves the finished drawing out. Wherever a method here returns
// true, the current pair has not been dealt with yet; false means the input has ended and the pair
// must not be looked at.
class Reader {
  public:
    Reader(std::unique_ptr<ByteSource> source, EntitySink& sink)
        : in_(std::move(source)), sink_(sink) {}

    Drawing Read() {
        try {
            ReadSections();
        } catch (...) {
            sink_.Finish();  // a failure of what the sink holds comes first
            throw;
        }
        // Stands outside the try block, so that an exception from this call does not lead to a
        // second Finish. In the handler above, an exception from Finish replaces the one caught;
        // otherwise the rethrow passes the original on.
        sink_.Finish();
        // The move has to be spelled out: a member, unlike a local variable, would be copied on
        // return, with all its blocks.
        return std::move(drawing_);
    }

  private:
    // Pairs between sections are passed over, and input that ends without an EOF marker simply
    // ends the loop. Sections may come in any order and more than once; each adds to the same
    // drawing.
    void ReadSections() {
        bool have = in_.Next();
        while (have) {
            if (in_.Code() == 0 && in_.Value() == "SECTION") {
                have = in_.Next();
                if (!have) break;
                // Continues without advancing, so the pair in hand is looked at again and may
                // itself start a section.
                if (in_.Code() != 2) continue;  // a section without a name: read on
                const std::string name = Upper(in_.Value());
                have = in_.Next();
                // Entities already handed over came with a reference to drawing_, which these
                // three sections are about to alter. In the order HEADER, TABLES, BLOCKS, ENTITIES
                // the call is not made; with ENTITIES followed by BLOCKS and TABLES it is made
                // once, before BLOCKS, because the flag is then cleared until another entity goes
                // out.
                if (changeUnseen_ && (name == "HEADER" || name == "TABLES" || name == "BLOCKS")) {
                    sink_.BeforeChange();
                    changeUnseen_ = false;
                }
                if (name == "HEADER")
                    have = ReadHeader();
                else if (name == "TABLES")
                    have = ReadTables();
                else if (name == "BLOCKS")
                    have = ReadBlocks();
                else if (name == "ENTITIES")
                    have = ReadEntities();
                else
                    have = SkipSection();
            } else if (in_.Code() == 0 && in_.Value() == "EOF") {
                break;
            } else {
                have = in_.Next();
            }
        }
    }

    bool AtSectionEnd() const { return in_.Code() == 0 && in_.Value() == "ENDSEC"; }

    // Converts no values, so the contents of an unused section are not checked as numbers here.
    bool SkipSection() {
        while (!AtSectionEnd()) {
            if (!in_.Next()) return false;
        }
        return in_.Next();
    }

    bool ReadHeader() {
        // The name from the latest code 9. It says what the value pairs after it mean, since codes
        // such as 70 recur under many variables.
        std::string variable;
        Header& header = drawing_.header;
        bool have = true;
        while (have && !AtSectionEnd()) {
            const int code = in_.Code();
            if (code == 9) {
                variable = in_.Value();
            } else if (variable == "$ACADVER" && code == 1) {
                header.acadver = in_.Value();
            } else if (variable == "$DWGCODEPAGE" && code == 3) {
                // Decode looks this up at each call, so it affects only the names and texts
                // decoded after this pair.
                header.codepage = in_.Value();
            } else if (variable == "$INSUNITS" && code == 70) {
                const std::int64_t value = in_.Integer();
                header.units = UnitsOf(value);
                // A null name is how UnitsOf reports an undefined value: 4 gives millimetres, 25
                // is past the table's end and fails. The message adds 1 to the line because a DXF
                // value stands on the line after its group code.
                if (!header.units.name) {
                    throw Failure("$INSUNITS " + std::to_string(value) + " at line " +
                                  std::to_string(in_.Line() + 1) + " is no unit");
                }
            } else if (variable == "$MEASUREMENT" && code == 70) {
                header.measurement = static_cast<int>(in_.Integer());
                header.hasMeasurement = true;
            }
            have = in_.Next();
        }
        // Steps over ENDSEC, but not when the input has already ended; the other section readers
        // finish the same way.
        return have && in_.Next();
    }

    bool ReadTables() {
        bool have = true;
        bool inLayers = false;
        while (have && !AtSectionEnd()) {
            if (in_.Code() == 0 && in_.Value() == "TABLE") {
                have = in_.Next();
                // A table's name is expected directly after its TABLE pair. The loop continues
                // without advancing, so a pair that is not a name is still examined. The flag
                // holds until the next TABLE.
                inLayers = have && in_.Code() == 2 && Upper(in_.Value()) == "LAYER";
                continue;
            }
            if (in_.Code() == 0 && in_.Value() == "LAYER" && inLayers) {
                // ReadLayer stops on the next code 0 without consuming it, so advancing here as
                // well would lose the following layer or the section's end.
                have = ReadLayer();
                continue;
            }
            have = in_.Next();
        }
        return have && in_.Next();
    }

    // One LAYER entry: its name, frozen flag and colour. The table's own count is not
    // trusted: the entries are what there is.
    bool ReadLayer() {
        Layer layer;
        bool named = false;
        bool have = in_.Next();
        for (; have && in_.Code() != 0; have = in_.Next()) {
            if (in_.Code() == 2) {
                layer.name = Decode(in_.Value());
                named = true;
            } else if (in_.Code() == 70) {
                // Only bit 1 counts: 5 (4 + 1) is frozen, 4 is not.
                layer.frozen = (in_.Integer() & 1) != 0;
            } else if (in_.Code() == 62) {
                layer.off = in_.Integer() < 0;
            }
        }
        // An entry without a name cannot be looked up and is dropped.
        if (named) {
            const std::string key = Upper(layer.name);
            const auto found = drawing_.layerIndex.find(key);
            if (found != drawing_.layerIndex.end()) {
                // Overwrites the slot in place, so the positions held in layerIndex stay right:
                // "Cut" followed by "CUT" leaves one layer, named "CUT".
                drawing_.layers[found->second] = std::move(layer);  // the last entry counts
            } else {
                // The index stores a position, not a pointer, because the push_back below may move
                // the whole vector. For the same reason a pointer obtained from FindLayer does not
                // outlast the addition of a layer.
                drawing_.layerIndex.emplace(key, drawing_.layers.size());
                drawing_.layers.push_back(std::move(layer));
            }
        }
        return have;
    }

    bool ReadBlocks() {
        bool have = true;
        while (have && !AtSectionEnd()) {
            if (in_.Code() == 0 && in_.Value() == "BLOCK") {
                have = ReadBlock();
                continue;
            }
            have = in_.Next();
        }
        return have && in_.Next();
    }

    bool ReadBlock() {
        Block block;
        // Taken before advancing, so that the failure below can name the line where the block
        // starts.
        const std::int64_t line = in_.Line();
        bool have = in_.Next();
        for (; have && in_.Code() != 0; have = in_.Next()) {
            const int code = in_.Code();
            if (code == 2)
                block.name = Decode(in_.Value());
            else if (code == 10)
                block.base.x = in_.Real();
            else if (code == 20)
                block.base.y = in_.Real();
            else if (code == 30)
                block.base.z = in_.Real();
            else if (IsRealCode(code))
                in_.Real();
        }
        // Meeting ENDSEC or another BLOCK here means that ENDBLK is absent. Stopping on them lets
        // the check below report this block, instead of letting it swallow the blocks that follow.
        while (have && !(in_.Code() == 0 && (in_.Value() == "ENDBLK" || in_.Value() == "ENDSEC" ||
                                             in_.Value() == "BLOCK"))) {
            if (in_.Code() != 0) {
                have = in_.Next();
                continue;
            }
            // A new entity each time, since it is moved into the block; ReadEntities reuses the
            // sink's instead.
            Entity entity;
            have = ReadEntity(entity);
            // ReadVertices consumes the SEQEND of a POLYLINE. One that arrives here closes another
            // run, such as the attributes after an INSERT, and carries nothing to keep.
            if (entity.name != "SEQEND") block.entities.push_back(std::move(entity));
        }
        if (!have || in_.Value() != "ENDBLK") {
            throw Failure("BLOCK \"" + Printable(block.name) + "\" at line " +
                          std::to_string(line) + " has no ENDBLK");
        }
        // ENDBLK's own pairs.
        for (have = in_.Next(); have && in_.Code() != 0;) have = in_.Next();
        // A later block of the same name, ignoring ASCII case, replaces the earlier one whole,
        // though entityCounts keeps what both contributed. The key is built before the assignment
        // moves the block, so its name is still intact.
        drawing_.blocks[Upper(block.name)] = std::move(block);
        return have;
    }

    bool ReadEntities() {
        bool have = true;
        while (have && !AtSectionEnd()) {
            if (in_.Code() != 0) {  // stray pairs between entities are passed over
                have = in_.Next();
                continue;
            }
            // The sink lends the entity to fill. After a SEQEND, Blank is called again with no
            // OnEntity in between, so a sink must not count on the two alternating.
            Entity& entity = sink_.Blank();
            have = ReadEntity(entity);
            if (entity.name != "SEQEND") {
                changeUnseen_ = true;
                sink_.OnEntity(entity, drawing_);
            }
        }
        return have && in_.Next();
    }

    std::string Decode(std::string_view bytes) const {
        return DecodeText(bytes, drawing_.header.codepage);
    }

    // Reads the entity that starts at the current pair (code 0) up to the next code 0, which
    // stays current; a POLYLINE takes its VERTEX entities and SEQEND along. Every field of `e`
    // is reset first (its buffers kept, so that streaming a large drawing does not allocate):
    // nothing of the entity read into it before may show through.
    bool ReadEntity(Entity& e) {
        if (in_.Code() != 0) {
            throw Failure("group code " + std::to_string(in_.Code()) + " at line " +
                          std::to_string(in_.Line()) + " stands where an entity should start");
        }
        e.name = in_.Value();
        e.kind = KindOf(e.name);
        e.line = in_.Line();
        e.layer = "0";
        e.extrusion = {0, 0, 1};
        for (Vec3& p : e.p) p = {};
        e.radius = 0;
        e.startAngle = 0;
        e.endAngle = 360;
        e.elevation = 0;
        e.closed = false;
        e.mesh = false;
        e.threeD = false;
        e.vertices.clear();
        e.text.clear();
        e.scale = {1, 1, 1};
        e.rotation = 0;
        e.columns = e.rows = 1;
        e.columnSpacing = e.rowSpacing = 0;
        e.raw.clear();
        // Counts by the name as written, so MINSERT and INSERT are counted apart. The VERTEX
        // entities of a POLYLINE do not pass through here and are not counted.
        if (e.name != "SEQEND") ++drawing_.entityCounts[e.name];

        // Negative means that no code 90 was seen, which switches off the count check after the
        // loop.
        std::int64_t declaredVertices = -1;
        bool have = in_.Next();
        for (; have && in_.Code() != 0; have = in_.Next()) {
            const int code = in_.Code();
            if (code == 8) {
                e.layer = Decode(in_.Value());
                continue;
            }
            // Handled ahead of the switch because it applies to all kinds. It also means that a
            // SPLINE's or ELLIPSE's extrusion lands in e.extrusion and not in raw.
            if (code >= 210 && code <= 230 && code % 10 == 0) {
                (code == 210   ? e.extrusion.x
                 : code == 220 ? e.extrusion.y
                               : e.extrusion.z) = in_.Real();
                continue;
            }
            switch (e.kind) {
                case Kind::Line:
                case Kind::Point:
                case Kind::Arc:
                case Kind::Circle:
                case Kind::Face:
                    if (code >= 10 && code <= 33 && code % 10 <= 3) {
                        // The last digit picks the point and the tens pick the axis: 21 sets
                        // p[1].y and 33 sets p[3].z. The condition above keeps the index within
                        // the four points.
                        Vec3& p = e.p[code % 10];
                        (code < 20 ? p.x : code < 30 ? p.y : p.z) = in_.Real();
                    } else if (code == 40) {
                        e.radius = in_.Real();
                    } else if (code == 50) {
                        e.startAngle = in_.Real();
                    } else if (code == 51) {
                        e.endAngle = in_.Real();
                    } else if (IsRealCode(code)) {
                        // The value is thrown away; it is read only so that a malformed number
                        // fails here. The same call serves this purpose in the other branches.
                        in_.Real();
                    }
                    break;
                case Kind::LwPolyline:
                    if (code == 10) {
                        if (e.vertices.size() >= kMaxVertices) FailVertices(e);
                        // Code 10 opens a vertex, and the 20 and 42 that follow fill the latest
                        // one. The codes 10, 20, 42, 10, 20 thus give two vertices, the first with
                        // a bulge and the second with bulge 0.
                        e.vertices.push_back({in_.Real(), 0, 0});
                    } else if (code == 20 || code == 42) {
                        // Without a vertex there is nothing for back() to refer to, so this must
                        // be checked before the assignment.
                        if (e.vertices.empty()) {
                            throw Failure("group code " + std::to_string(code) + " at line " +
                                          std::to_string(in_.Line()) +
                                          " comes before the LWPOLYLINE's first vertex");
                        }
                        (code == 20 ? e.vertices.back().y : e.vertices.back().bulge) = in_.Real();
                    } else if (code == 38) {
                        e.elevation = in_.Real();
                    } else if (code == 70) {
                        e.closed = (in_.Integer() & 1) != 0;
                    } else if (code == 90) {
                        declaredVertices = in_.Integer();
                    } else if (IsRealCode(code)) {
                        in_.Real();
                    }
                    break;
                case Kind::Polyline:
                    // Only the height is taken from the POLYLINE itself; its 10 and 20 are merely
                    // checked, as the points come from the VERTEX entities that ReadVertices
                    // gathers.
                    if (code == 30) {
                        e.elevation = in_.Real();
                    } else if (code == 70) {
                        // Independent bits that may be combined: 9 (8 + 1) is a closed 3D
                        // polyline.
                        const std::int64_t flags = in_.Integer();
                        e.closed = (flags & 1) != 0;
                        e.mesh = (flags & (16 | 64)) != 0;
                        e.threeD = (flags & 8) != 0;
                    } else if (IsRealCode(code)) {
                        in_.Real();
                    }
                    break;
                case Kind::Insert:
                    // Pairs left out keep the values set by the reset: without 41 to 43 the scale
                    // is 1, and without 70 and 71 the array is one column by one row.
                    if (code == 2) {
                        e.text = Decode(in_.Value());
                    } else if (code >= 10 && code <= 30 && code % 10 == 0) {
                        (code == 10 ? e.p[0].x : code == 20 ? e.p[0].y : e.p[0].z) = in_.Real();
                    } else if (code >= 41 && code <= 43) {
                        (code == 41 ? e.scale.x : code == 42 ? e.scale.y : e.scale.z) = in_.Real();
                    } else if (code == 50) {
                        e.rotation = in_.Real();
                    } else if (code == 70) {
                        e.columns = in_.Integer();
                    } else if (code == 71) {
                        e.rows = in_.Integer();
                    } else if (code == 44) {
                        e.columnSpacing = in_.Real();
                    } else if (code == 45) {
                        e.rowSpacing = in_.Real();
                    } else if (IsRealCode(code)) {
                        in_.Real();
                    }
                    break;
                case Kind::Text:
                case Kind::MText:
                    if (code == 1 || code == 3) {
                        // Joined as raw bytes and decoded once after the loop, so that a character
                        // whose bytes are split between two pieces is still decoded whole.
                        e.text += in_.Value();  // MTEXT: the 3s come first, then the 1
                    } else if (code >= 10 && code <= 30 && code % 10 == 0) {
                        (code == 10 ? e.p[0].x : code == 20 ? e.p[0].y : e.p[0].z) = in_.Real();
                    } else if (code == 40) {
                        e.radius = in_.Real();  // the height
                    } else if (IsRealCode(code)) {
                        in_.Real();
                    }
                    break;
                case Kind::Ellipse:
                case Kind::Spline:
                    // Held until the curve stage reads them: bounded before they fill memory.
                    if (e.raw.size() >= kMaxCurvePairs) {
                        throw Failure("the " + e.name + " at line " + std::to_string(e.line) +
                                      " holds more than " + std::to_string(kMaxCurvePairs) +
                                      " values");
                    }
                    // Reals and integers go into one list because order is what ties them
                    // together: a spline repeats 10, 20 and 30 for each control point. Other
                    // codes, such as the subclass marker 100, are not kept.
                    if (IsRealCode(code))
                        e.raw.push_back({code, in_.Real()});
                    else if (code >= 70 && code <= 79)
                        e.raw.push_back({code, static_cast<double>(in_.Integer())});
                    break;
                case Kind::Other:
                    if (IsRealCode(code)) in_.Real();
                    break;
            }
        }
        if (e.kind == Kind::Text || e.kind == Kind::MText) e.text = Decode(e.text);
        // A declared count of 4 with only three code 10 pairs fails here, so a truncated outline
        // is not passed on as a shorter one.
        if (e.kind == Kind::LwPolyline && declaredVertices >= 0 &&
            declaredVertices != static_cast<std::int64_t>(e.vertices.size())) {
            throw Failure("the LWPOLYLINE at line " + std::to_string(e.line) + " says it has " +
                          std::to_string(declaredVertices) + " vertices but has " +
                          std::to_string(e.vertices.size()));
        }
        // Runs last because the VERTEX entities follow the POLYLINE's own pairs. The pair it
        // leaves current is the start of the next entity, so callers never meet these vertices.
        if (e.kind == Kind::Polyline) have = ReadVertices(e, have);
        return have;
    }

    [[noreturn]] void FailVertices(const Entity& e) {
        throw Failure("the " + e.name + " at line " + std::to_string(e.line) + " has more than " +
                      std::to_string(kMaxVertices) + " vertices");
    }

    // The VERTEX entities after a POLYLINE, up to its SEQEND.
    bool ReadVertices(Entity& e, bool have) {
        while (have && in_.Code() == 0 && in_.Value() == "VERTEX") {
            // Starts at zero, so a coordinate or bulge the file leaves out is 0.
            Vertex v;
            bool frameOnly = false;
            for (have = in_.Next(); have && in_.Code() != 0; have = in_.Next()) {
                const int code = in_.Code();
                if (code == 10)
                    v.x = in_.Real();
                else if (code == 20)
                    v.y = in_.Real();
                else if (code == 30)
                    v.z = in_.Real();
                else if (code == 42)
                    v.bulge = in_.Real();
                else if (code == 70)
                    frameOnly = (in_.Integer() & 16) != 0;  // a spline's control frame
                else if (IsRealCode(code))
                    in_.Real();
            }
            if (e.vertices.size() >= kMaxVertices) FailVertices(e);
            // Control frame points shape the curve but do not lie on it in general, so keeping
            // them would add false corners to the path.
            if (!frameOnly) e.vertices.push_back(v);
        }
        // Whenever a pair is in hand its code is 0 here, because the loops before stop only there.
        // An entity of another kind before SEQEND is therefore a failure too.
        if (!have || in_.Value() != "SEQEND") {
            throw Failure("the POLYLINE at line " + std::to_string(e.line) + " has no SEQEND" +
                          (have ? " (line " + std::to_string(in_.Line()) + " starts " +
                                      Printable(in_.Value()) + ")"
                                : std::string(" before the end of the file")));
        }
        // Passes over the pairs belonging to SEQEND, such as its layer, to reach the next entity.
        for (have = in_.Next(); have && in_.Code() != 0;) have = in_.Next();
        return have;
    }

    PairStream in_;
    // Held by reference, so the sink must outlive the Reader.
    EntitySink& sink_;
    Drawing drawing_;
    bool changeUnseen_ = false;  // entities handed since the sink was last told of a change
};

}  // namespace

// The value is the index into the table, so the order of the rows must not change: 1 is the inch
// at 25.4 and 6 the metre at 1000. The US survey units are written as ratios to keep their full
// precision; the foot comes to about 304.8006 mm.
Units UnitsOf(std::int64_t insunits) {
    struct Known {
        const char* name;
        double mm;
    };
    // Millimetres per unit of each $INSUNITS value, from the DXF reference's list.
    static constexpr Known kUnits[] = {
        {"unitless", 1},
        {"inch", 25.4},
        {"foot", 304.8},
        {"mile", 1609344},
        {"millimetre", 1},
        {"centimetre", 10},
        {"metre", 1000},
        {"kilometre", 1e6},
        {"microinch", 25.4e-6},
        {"mil", 0.0254},
        {"yard", 914.4},
        {"angstrom", 1e-7},
        {"nanometre", 1e-6},
        {"micron", 1e-3},
        {"decimetre", 100},
        {"decametre", 1e4},
        {"hectometre", 1e5},
        {"gigametre", 1e12},
        {"astronomical unit", 1.495978707e14},
        {"light year", 9.4607304725808e18},
        {"parsec", 3.0856775814913673e19},
        {"US survey foot", 1200.0 / 3937.0 * 1000.0},
        {"US survey inch", 100.0 / 3937.0 * 1000.0},
        {"US survey yard", 3600.0 / 3937.0 * 1000.0},
        {"US survey mile", 6336000.0 / 3937.0 * 1000.0},
    };
    // Checked before indexing. Values beyond a million either way become -1, so that the cast to
    // int cannot overflow: 25 is returned as 25, but 5,000,000,000 as -1.
    if (insunits < 0 || insunits >= static_cast<std::int64_t>(std::size(kUnits)))
        return {static_cast<int>(insunits < -1000000 || insunits > 1000000 ? -1 : insunits),
                nullptr, 1};
    const Known& known = kUnits[insunits];
    return {static_cast<int>(insunits), known.name, known.mm};
}

// The source passes to a Reader that lives only for this call. An exception reaches the caller
// after the sink's Finish has run, and then no Drawing is returned, though the sink may already
// have received entities.
Drawing ReadDrawing(std::unique_ptr<ByteSource> source, EntitySink& sink) {
    return Reader(std::move(source), sink).Read();
}

}  // namespace orvalia::cam
