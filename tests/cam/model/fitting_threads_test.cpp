// Curves fitted on threads hand on the same paths, report, preview and first failure as curves
// fitted one by one as they are read.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "cam/model/bounds.h"
#include "cam/model/flatten.h"
#include "cam_test_drawings.h"
#include "platform/byte_source.h"
#include "platform/failure.h"

namespace orvalia::cam {
namespace {

using namespace testing;

// Doubles to the last bit, so that "the same" means the same numbers.
std::string Exact(double v) {
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    // Num rounds to a millionth and would hide small differences between the threads' results.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}
std::string Exact(Vec3 p) {
    return Exact(p.x) + "," + Exact(p.y) + "," + Exact(p.z);
}

// One object serves as both sinks and writes to one text, so the order of preview items among the
// paths is compared too, not just the order within each.
struct Record final : PathSink, PreviewSink {
    void Add(Path&& path) override {
        text += path.layer + (path.closed ? " closed:" : ":");
        for (const Segment& s : path.segments) {
            text += s.kind == Segment::Kind::Line ? " L " : s.ccw ? " G3 " : " G2 ";
            text += Exact(s.start.x) + "," + Exact(s.start.y) + " " + Exact(s.end.x) + "," +
                    Exact(s.end.y);
            if (s.kind == Segment::Kind::Arc)
                text += " c " + Exact(s.centre.x) + "," + Exact(s.centre.y);
        }
        text += "\n";
    }
    void Text(Vec3 at, const std::string& t) override { text += "text " + Exact(at) + t + "\n"; }
    void Point(Vec3 at) override { text += "point " + Exact(at) + "\n"; }
    void FaceEdge(Vec3 a, Vec3 b) override { text += "edge " + Exact(a) + " " + Exact(b) + "\n"; }
    std::string text;
};

// Everything a flattening hands on, as one text.
std::string Outcome(const std::string& dxf, std::int64_t maxSegments, std::size_t threads) {
    Record record;
    FlattenReport report;
    FlattenLimits limits;
    limits.maxSegments = maxSegments;
    Flattener flattener(limits, record, &record, report, threads);
    Bounds bounds;
    // Must come before the reading, so that the bounds take in the paths from the first one on.
    flattener.NoteBounds(bounds);
    std::string failure = "none";
    try {
        ReadDrawing(MemorySource(dxf), flattener);
    } catch (const Failure& f) {
        failure = f.what();
    }
    std::string text = record.text + "failure: " + failure + "\n";
    text += "bounds " + Exact(bounds.minX) + "," + Exact(bounds.minY) + " " + Exact(bounds.maxX) +
            "," + Exact(bounds.maxY) + "\n";
    text += "paths " + std::to_string(report.paths) + " segments " +
            std::to_string(report.segments) + " pieces " + std::to_string(report.curvePieces) +
            " copies " + std::to_string(report.blocksExpanded) + "\n";
    for (const auto& [kind, reasons] : report.skipped) {
        for (const auto& [reason, count] : reasons)
            text += kind + " " + reason + " " + std::to_string(count) + "\n";
    }
    for (const std::string& layer : report.hiddenLayers) text += "hidden " + layer + "\n";
    return text;
}

// A small deterministic spread of numbers.
struct Numbers {
    // The fixed start makes each new Numbers give the same sequence, so the same arguments build
    // the same drawing and a failing case can be repeated.
    std::uint32_t state = 12345;
    double Next(double low, double high) {
        // The unsigned product wraps modulo 2^32, which is well defined and part of the generator.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a fraction from 0 up to but not including 1. With
        // low 0, high 6 and a fraction of 0.5 the result is 3.
        return low + (high - low) * (state >> 8) / double(1u << 24);
    }
};

// Writes a cubic spline with 5 to 10 control points, as Next(0, 6) is cut to a whole number from 0
// to 5. `declaredKnots` writes a knot count that need not be true: "99" is wrong for any spline
// made here, which has at most 14.
std::string Spline(Numbers& n, double x, double y, const char* declaredKnots = nullptr) {
    const int count = 5 + static_cast<int>(n.Next(0, 6));
    std::string s = P("0", "SPLINE") + P("8", "CUT") + P("70", "8") + P("71", "3");
    if (declaredKnots) s += P("72", declaredKnots);
    // A spline of degree 3 needs as many knots as control points plus 4.
    const int knots = count + 4;
    for (int k = 0; k < knots; ++k) {
        // Repeats the first and the last knot four times, so that the curve starts and ends at its
        // outer control points. Five control points give the nine knots 0 0 0 0 1 2 2 2 2.
        const int inner = std::min(std::max(k - 3, 0), count - 3);
        s += P("40", Num(inner));
    }
    for (int i = 0; i < count; ++i) {
        // The points are 3 apart in x and move by at most 1 either way, so x keeps rising while y
        // swings by up to 4.
        s += P("10", Num(x + i * 3 + n.Next(-1, 1))) + P("20", Num(y + n.Next(-4, 4))) +
             P("30", "0");
    }
    return s;
}

// The start parameter stays below 3 and the end is at least 3.5, so this is a part of an ellipse
// that is neither empty nor reversed. The ratio of the axes stays between 0.2 and 0.9, so it is no
// circle.
std::string Ellipse(Numbers& n, double x, double y) {
    return P("0", "ELLIPSE") + P("8", "CUT") + P("10", Num(x)) + P("20", Num(y)) + P("30", "0") +
           P("11", Num(n.Next(2, 9))) + P("21", Num(n.Next(-3, 3))) + P("31", "0") +
           P("40", Num(n.Next(0.2, 0.9))) + P("41", Num(n.Next(0, 3))) +
           P("42", Num(n.Next(3.5, 6.283185)));
}

// The bulge follows the first vertex and thus bends the first segment alone. Its sign sets the
// direction, and at most 1 in size means no more than a half circle.
std::string Bulged(Numbers& n, double x, double y) {
    return P("0", "LWPOLYLINE") + P("8", "CUT") + P("90", "3") + P("70", "0") + P("10", Num(x)) +
           P("20", Num(y)) + P("42", Num(n.Next(-1, 1))) + P("10", Num(x + 5)) +
           P("20", Num(y + n.Next(0, 5))) + P("10", Num(x + 9)) + P("20", Num(y));
}

// The values are positions in ManyCurves' loop, which counts from 0, so -1 meets none of them and
// leaves the fault out.
struct Faults {
    int badSpline = -1;     // a spline whose knot count lies
    int missingBlock = -1;  // an INSERT of a block not defined
    int badNumber = -1;     // a reading failure
};

// Curves of every source among lines, bulges, blocks (an uneven scale makes their circles
// ellipses), a MINSERT, what is shown only, what is skipped.
std::string ManyCurves(int entities, const Faults& faults = {}) {
    // One generator runs through the whole drawing and the blocks draw from it first. A fault uses
    // up other numbers than the entity it replaces, so the entities before it are the same as in
    // the sound drawing, while those after it may differ.
    Numbers n;
    const std::string circle =
        P("0", "CIRCLE") + P("8", "0") + P("10", "1") + P("20", "1") + P("30", "0") + P("40", "2");
    const std::string blocks = Section(
        "BLOCKS",
        BlockText("CURVY", "0", "0", Spline(n, 0, 0) + circle + LineText("0", "0", "4", "0")) +
            BlockText("DOTS", "0", "0",
                      P("0", "POINT") + P("8", "0") + P("10", "1") + P("20", "2") + P("30", "0") +
                          LineText("0", "0", "1", "1")));
    const std::string layers = LayerTable(LayerEntry("CUT", 0, 7) + LayerEntry("HID", 1, 7));
    std::string body;
    for (int i = 0; i < entities; ++i) {
        // Places the entities on a grid with 20 to a row, 30 apart: i = 45 stands at x 150, y 60.
        const double x = (i % 20) * 30, y = (i / 20) * 30;
        // A fault takes the place of the regular entity at its position, so the count of loop
        // steps and the grid stay the same.
        if (i == faults.badSpline) {
            body += Spline(n, x, y, "99");
            continue;
        }
        if (i == faults.missingBlock) {
            body += InsertText("NOWHERE", Num(x), Num(y));
            continue;
        }
        if (i == faults.badNumber) {
            body += LineText("0", "0", "1x", "0");
            continue;
        }
        // Nine steps make one round, so curves to be fitted stand close to lines, copies and
        // preview items, and finished results have to wait for the curves before them.
        switch (i % 9) {
            case 0:
            case 1:
                body += Spline(n, x, y);
                break;
            case 2:
                body += Ellipse(n, x, y);
                break;
            case 3:
                body += LineText(Num(x), Num(y), Num(x + 7), Num(y + 1), "CUT");
                break;
            case 4:
                body += Bulged(n, x, y);
                break;
            case 5:
                // Scaled by 1 in x and 2 in y, the block's circle of radius 2 becomes an ellipse
                // with half axes 2 and 4, which has to be fitted like the spline beside it.
                body += InsertText("CURVY", Num(x), Num(y), P("41", "1") + P("42", "2"));
                break;
            case 6:
                // Three columns and two rows give six copies, each with a point for the preview
                // and a line that becomes a path.
                body += InsertText("DOTS", Num(x), Num(y),
                                   P("70", "3") + P("71", "2") + P("44", "2") + P("45", "3"));
                break;
            case 7:
                // The text goes to the preview just ahead of a curve, and the line on HID, a
                // frozen layer, puts that layer into the report.
                body += P("0", "TEXT") + P("8", "CUT") + P("10", Num(x)) + P("20", Num(y)) +
                        P("30", "0") + P("1", "t" + std::to_string(i)) + Spline(n, x, y) +
                        LineText("0", "0", "1", "1", "HID");
                break;
            default:
                body += P("0", "HATCH") + P("8", "CUT") + P("0", "3DFACE") + P("8", "CUT") +
                        P("10", Num(x)) + P("20", Num(y)) + P("30", "0") + P("11", Num(x + 1)) +
                        P("21", Num(y)) + P("31", "0") + P("12", Num(x)) + P("22", Num(y + 1)) +
                        P("32", "1") + P("13", Num(x)) + P("23", Num(y + 1)) + P("33", "1") +
                        Ellipse(n, x, y);
                break;
        }
    }
    return Dxf(body, layers + blocks);
}

// One thread is a case of its own: the curves are fitted apart from the reading, unlike with 0,
// which stands for the serial run and so is not listed.
constexpr std::size_t kThreads[] = {1, 3, 8};
constexpr std::int64_t kNoLimit = 1'000'000'000;

// The serial run is made once and serves as the reference for each thread count.
void ExpectSameOnThreads(const std::string& dxf, std::int64_t maxSegments) {
    const std::string serial = Outcome(dxf, maxSegments, 0);
    for (const std::size_t threads : kThreads) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_EQ(Outcome(dxf, maxSegments, threads), serial);
    }
}

TEST(FittingThreads, ManyCurvesGiveTheSamePathsReportAndPreview) {
    const std::string dxf = ManyCurves(900);
    const std::string serial = Outcome(dxf, kNoLimit, 0);
    // Makes sure that the drawing is sound; otherwise the comparison would cover just the part
    // before a failure.
    ASSERT_NE(serial.find("failure: none"), std::string::npos) << serial.substr(0, 2000);
    // If no curve had been fitted, the thread counts would agree without having been tested.
    EXPECT_EQ(serial.find(" pieces 0 "), std::string::npos);
    EXPECT_NE(serial.find("hidden HID"), std::string::npos);
    ExpectSameOnThreads(dxf, kNoLimit);

    // The bounds noted beside the fitting are those of measuring each path handed on.
    Bounds measured;
    struct Measuring final : PathSink {
        explicit Measuring(Bounds& b) : bounds(b) {}
        void Add(Path&& path) override { bounds.Add(path); }
        Bounds& bounds;
    } measuring(measured);
    FlattenReport report;
    Flattener flattener({.maxSegments = kNoLimit}, measuring, nullptr, report);
    ReadDrawing(MemorySource(dxf), flattener);
    // The comparison is made on exact text, so bounds gathered beside the fitting must equal the
    // measured ones to the last bit, not nearly.
    EXPECT_NE(serial.find("bounds " + Exact(measured.minX) + "," + Exact(measured.minY) + " " +
                          Exact(measured.maxX) + "," + Exact(measured.maxY) + "\n"),
              std::string::npos);
}

struct FaultCase {
    const char* name;
    Faults faults;
    const char* failure;  // the start of the failure expected
};

// Faults are placed some hundred entities into the drawing, with a second one 1 to 30 places after
// the first. The reading can thus meet the second fault while the curve of the first is still
// being fitted, and yet the first in file order must be reported.
TEST(FittingThreads, TheFirstFailureComesInItsPlace) {
    const FaultCase cases[] = {
        {"a curve that fails", {.badSpline = 500}, "SPLINE at line"},
        {"a curve that fails, then a reading failure",
         {.badSpline = 500, .badNumber = 530},
         "SPLINE at line"},
        {"a curve that fails, then a missing block",
         {.badSpline = 500, .missingBlock = 503},
         "SPLINE at line"},
        {"a missing block, then a curve that fails",
         {.badSpline = 510, .missingBlock = 500},
         "the INSERT at line"},
        {"a reading failure after many curves", {.badNumber = 700}, "the value \"1x\""},
        {"a reading failure, then a curve that would fail",
         {.badSpline = 701, .badNumber = 700},
         "the value \"1x\""},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dxf = ManyCurves(900, c.faults);
        const std::string serial = Outcome(dxf, kNoLimit, 0);
        // The "failure: " in front ties the expected words to the start of the message. The output
        // on a mismatch begins there too, as the whole text would be very long.
        EXPECT_NE(serial.find(std::string("failure: ") + c.failure), std::string::npos)
            << serial.substr(serial.find("failure: "), 200);
        ExpectSameOnThreads(dxf, kNoLimit);
    }
}

// Limits across the whole drawing meet curves, lines, block copies and the MINSERT's check,
// each while curves before them are still being fitted.
TEST(FittingThreads, ALimitFailsAtTheSamePlaceWithTheSameWords) {
    const std::string dxf = ManyCurves(400);
    FlattenReport report;
    Record record;
    // Runs without a limit that matters, to learn how much the whole drawing uses.
    Flattener counting({.maxSegments = kNoLimit}, record, nullptr, report);
    ReadDrawing(MemorySource(dxf), counting);
    // Segments and block copies count against the same limit, so their sum is the size to spread
    // the limits over.
    const std::int64_t total = report.segments + report.blocksExpanded;
    ASSERT_GT(total, 1000);
    // The smallest limits stop at the start of the drawing, and the last two lie at its full size
    // and one below.
    std::vector<std::int64_t> limits{0, 1, 2, total - 1, total};
    // Adds 39 limits spread evenly over the drawing. The small shift k % 7 varies where they fall:
    // with a total of 4000, k = 10 gives 1000 + 3 = 1003.
    for (int k = 1; k < 40; ++k) limits.push_back(total * k / 40 + k % 7);
    bool curveFailed = false, copyFailed = false;
    for (const std::int64_t limit : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const std::string serial = Outcome(dxf, limit, 0);
        // Tells from the words of the serial failure whether the limit was met while fitting a
        // curve or while copying a block.
        curveFailed |= serial.find("fitted within") != std::string::npos;
        copyFailed |= serial.find("copies, beyond") != std::string::npos ||
                      serial.find("at the INSERT") != std::string::npos;
        ExpectSameOnThreads(dxf, limit);
    }
    // The limits met both kinds of failure.
    EXPECT_TRUE(curveFailed);
    // Without these two checks, a change to ManyCurves could leave one kind of failure untried
    // while the comparisons still pass.
    EXPECT_TRUE(copyFailed);
}

// The reading runs ahead of the curves: its failure must wait for the limit met before it.
TEST(FittingThreads, ALimitBeforeAReadingFailureComesFirst) {
    // The bad number is the last of the 400 entities, so the limits are met well before it in file
    // order, however far ahead the reading is.
    const std::string dxf = ManyCurves(400, {.badNumber = 399});
    for (const std::int64_t limit : {std::int64_t{500}, std::int64_t{3000}, std::int64_t{6000}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const std::string serial = Outcome(dxf, limit, 0);
        // Checked on the serial run first: if a limit were large enough for the drawing, the
        // reading failure would come out and the case would no longer test the order.
        EXPECT_NE(serial.find("failure: the drawing expands to more than"), std::string::npos);
        ExpectSameOnThreads(dxf, limit);
    }
}

}  // namespace
}  // namespace orvalia::cam
