#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/program_sink.h"
#include "polyline/polyline_handlers.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

using testing::Desk;
using testing::Drawing;
using testing::Pairs;

struct V {
    std::string x, y, bulge = "0";
};

// A POLYLINE entity with its VERTEX list and SEQEND, as drawing programs write them.
std::string Polyline(const std::string& flags, const std::vector<V>& vertices) {
    std::string text = Pairs({{"0", "POLYLINE"},
                              {"8", "0"},
                              {"66", "1"},
                              {"70", flags},
                              {"10", "0"},
                              {"20", "0"},
                              {"30", "0"}});
    for (const V& v : vertices) {
        text += Pairs({{"0", "VERTEX"}, {"8", "0"}, {"10", v.x}, {"20", v.y}, {"30", "0"}});
        if (v.bulge != "0") text += Pairs({{"42", v.bulge}});
    }
    return text + Pairs({{"0", "SEQEND"}, {"8", "0"}});
}

const std::vector<V> kThreeVertices = {{"0", "0"}, {"10", "0"}, {"10", "5"}};
const std::vector<V> kSlot = {{"0", "0"}, {"10", "0", "1"}, {"10", "2"}, {"0", "2", "1"}};

// The whole program around the given entity blocks, numbered from N00002.
std::string Program(const std::vector<std::string>& blocks) {
    std::string text =
        "N00000 G90; # absolute coordinates \r\nN00001 G71; # metric programming unit \r\n";
    for (const std::string& block : blocks) text += block + "\r\n";
    char number[8];
    std::snprintf(number, sizeof number, "%05zu", blocks.size() + 2);
    return text + "N" + number + " M02; # program end \r\n";
}

// Opened and with the view set to 10 twips a unit from (0, 0): a point (x, y) lands on the
// canvas at (10x + 50, 4762 - 10y).
void OpenWithSimpleView(Desk& desk, const std::string& dxf) {
    ASSERT_EQ(desk.Open(dxf), "");
    desk.window.texts[TextBox::TextScaling] = "10";
    desk.window.texts[TextBox::TextMinX] = "0";
    desk.window.texts[TextBox::TextMinY] = "0";
}

struct TraceCase {
    const char* name;
    std::string polyline;
    std::string trace;
};

// Straight segments are drawn from their end vertex back to their start vertex.
TEST(PlotPolyline, DrawsEverySegmentInOrder) {
    const TraceCase cases[] = {
        {"open", Polyline("0", kThreeVertices), "line 150 4762 50 4762\nline 150 4712 150 4762\n"},
        {"closed", Polyline("1", kThreeVertices),
         "line 150 4762 50 4762\nline 150 4712 150 4762\nline 50 4762 150 4712\n"},
        // Half circles through (11, 1) and (-1, 1): from 3pi/2 round to pi/2 about (10, 1),
        // and from pi/2 round to 3pi/2 about (0, 1).
        {"slot", Polyline("1", kSlot),
         "line 150 4762 50 4762\narc 150 4752 10 4.71238899 1.57079637\n"
         "line 50 4742 150 4742\narc 50 4752 10 1.57079637 4.71238899\n"},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        OpenWithSimpleView(desk, Drawing(c.polyline));
        ASSERT_EQ(desk.Plot(), "");
        EXPECT_EQ(desk.canvas.Log(), c.trace);
    }
}

struct ProgramCase {
    const char* name;
    std::string polyline;
    std::vector<std::string> blocks;
};

TEST(PolylineToIso, RapidMoveToTheFirstVertexThenOneBlockPerSegment) {
    const ProgramCase cases[] = {
        {"open, flags 128",
         Polyline("128", kThreeVertices),
         {"N00002 G00 X0000.000 Y0000.000;", "N00003 G01 X0010.000 Y0000.000;",
          "N00004 G01 X0010.000 Y0005.000;"}},
        {"closed, flags 129",
         Polyline("129", kThreeVertices),
         {"N00002 G00 X0000.000 Y0000.000;", "N00003 G01 X0010.000 Y0000.000;",
          "N00004 G01 X0010.000 Y0005.000;", "N00005 G01 X0000.000 Y0000.000;"}},
        {"slot",
         Polyline("1", kSlot),
         {"N00002 G00 X0000.000 Y0000.000;", "N00003 G01 X0010.000 Y0000.000;",
          "N00004 G03 X0010.000 Y0002.000 I0000.000 J0001.000; ", "N00005 G01 X0000.000 Y0002.000;",
          "N00006 G03 X0000.000 Y0000.000 I0000.000 J-0001.000; "}},
        {"clockwise half circle",
         Polyline("0", {{"0", "0", "-1"}, {"2", "0"}}),
         {"N00002 G00 X0000.000 Y0000.000;",
          "N00003 G02 X0002.000 Y0000.000 I0001.000 J0000.000; "}},
        {"quarter circle, centre above the start",
         Polyline("0", {{"0", "0", "0.41421356237309503"}, {"1", "1"}}),
         {"N00002 G00 X0000.000 Y0000.000;",
          "N00003 G03 X0001.000 Y0001.000 I0000.000 J0001.000; "}},
        // Fewer than two vertices: no rapid move and no cut from a reference point that the
        // drawing never meant as a vertex.
        {"one vertex", Polyline("1", {{"3", "3", "1"}}), {}},
        {"no vertex", Polyline("1", {}), {}},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        OpenWithSimpleView(desk, Drawing(c.polyline));
        ASSERT_EQ(desk.Iso(), "");
        EXPECT_EQ(desk.files.program, Program(c.blocks));
        ASSERT_EQ(desk.Plot(), "");
        if (c.blocks.empty()) {
            EXPECT_EQ(desk.canvas.Log(), "");
        }
    }
}

// The handler leaves SEQEND in CurrentPair and the pass reads on to the next entity.
TEST(PolylineToIso, PassGoesOnAfterSeqend) {
    Desk desk;
    ASSERT_EQ(desk.Open(Drawing(Polyline("0", {{"0", "0"}, {"1", "0"}}) +
                                Pairs({{"0", "POINT"}, {"10", "3"}, {"20", "4"}}))),
              "");
    ASSERT_EQ(desk.Iso(), "");
    EXPECT_EQ(desk.files.program,
              Program({"N00002 G00 X0000.000 Y0000.000;", "N00003 G01 X0001.000 Y0000.000;",
                       "N00004 G00 X0003.000 Y0004.000;"}));
}

TEST(PolylineToIso, FlagsOutOfRangeFailThePassAndKeepThePreviousProgram) {
    Desk desk;
    ASSERT_EQ(desk.Open(Drawing(Polyline("0", kThreeVertices))), "");
    ASSERT_EQ(desk.Iso(), "");
    const std::string previous = desk.files.program;
    desk.files.inputs["drawing.dxf"] = Drawing(Polyline("4294967297", kThreeVertices));
    EXPECT_NE(desk.Iso().find("out of range"), std::string::npos);
    EXPECT_EQ(desk.files.program, previous);
    EXPECT_NE(desk.Plot(), "");
}

// One log for both outputs, to see their order.
class OrderCanvas final : public Canvas {
  public:
    explicit OrderCanvas(std::vector<std::string>& log) : log_(log) {}
    void DrawLine(float, float, float, float) override { log_.push_back("line"); }
    void DrawArc(float, float, float, float, float) override { log_.push_back("arc"); }
    void DrawCircle(float, float, float) override { log_.push_back("circle"); }
    void PrintText(std::string_view) override { log_.push_back("text"); }
    void ClearCanvas() override {}
    float Width() const override { return 7212; }
    float Height() const override { return 4812; }
    float Left() const override { return 0; }
    float Top() const override { return 0; }

  private:
    std::vector<std::string>& log_;
};
class OrderSink final : public ProgramSink {
  public:
    explicit OrderSink(std::vector<std::string>& log) : log_(log) {}
    void WriteLine(std::string_view block) override {
        log_.push_back(std::string(block.substr(7, 3)));  // the G word
    }
    void Commit() override {}

  private:
    std::vector<std::string>& log_;
};

TEST(PolylineToIso, EachBlockIsWrittenBeforeItsSegmentIsDrawn) {
    const std::string slot = Polyline("1", kSlot);
    const std::string afterPolyline = slot.substr(slot.find("POLYLINE\r\n") + 10);
    std::vector<std::string> log;
    Main state;
    testing::FakeWindow window;
    OrderCanvas canvas(log);
    OrderSink sink(log);
    GroupReader input(MemorySource(afterPolyline));
    Pass pass{state, window, canvas, input, &sink};
    PolylineToIso(pass);
    EXPECT_EQ(log, (std::vector<std::string>{"G00", "G01", "line", "G03", "arc", "G01", "line",
                                             "G03", "arc"}));
    EXPECT_EQ(state.CurrentPair.value, "SEQEND");
    EXPECT_EQ(state.BlockNumber, 5);
}

double Word(const std::string& block, char address) {
    const std::size_t at = block.find(std::string(" ") + address);
    double value = NAN;
    if (at != std::string::npos)
        std::from_chars(block.data() + at + 2, block.data() + block.size(), value);
    return value;
}

// A check that does not lean on the arc arithmetic: the centre that an arc block names must lie
// as far from the block's start as from its end, at the radius and on the side that the
// bulge alone fixes.
TEST(PolylineToIso, ArcBlocksNameACentreEquidistantFromBothEnds) {
    const double tanPiOver8 = std::tan(3.14159265358979 / 8);
    const double bulges[] = {0.1, -0.1, 0.5, -0.5, 1, -1, 2, -2, 10, -10, tanPiOver8, -tanPiOver8};
    const double chords[][2] = {{5, 2}, {-5, 2}, {-5, -2}, {5, -2},
                                {0, 4}, {0, -4}, {4, 0},   {-4, 0}};
    const double sx = 3, sy = -2;
    std::string entities;
    for (const auto& chord : chords) {
        for (double b : bulges) {
            char text[32];
            const std::string bulge(text, std::to_chars(text, text + sizeof text, b).ptr);
            entities += Polyline(
                "0", {{"3", "-2", bulge},
                      {std::to_string(int(sx + chord[0])), std::to_string(int(sy + chord[1]))}});
        }
    }
    Desk desk;
    ASSERT_EQ(desk.Open(Drawing(entities)), "");
    ASSERT_EQ(desk.Iso(), "");
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = desk.files.program.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
        lines.push_back(desk.files.program.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 3 + 2 * std::size(chords) * std::size(bulges));

    std::size_t next = 3;  // the header blocks, then a G00 and an arc block per polyline
    for (const auto& chord : chords) {
        for (double b : bulges) {
            const std::string& block = lines[next];
            next += 2;
            SCOPED_TRACE("chord (" + std::to_string(chord[0]) + ", " + std::to_string(chord[1]) +
                         "), bulge " + std::to_string(b) + ": " + block);
            const double ex = sx + chord[0], ey = sy + chord[1];
            EXPECT_EQ(block.substr(7, 3), b > 0 ? "G03" : "G02");
            EXPECT_EQ(block.substr(block.size() - 2), "; ");
            EXPECT_NEAR(Word(block, 'X'), ex, 0.0005);
            EXPECT_NEAR(Word(block, 'Y'), ey, 0.0005);
            const double cx = sx + Word(block, 'I'), cy = sy + Word(block, 'J');
            const double toStart = std::hypot(cx - sx, cy - sy);
            const double toEnd = std::hypot(cx - ex, cy - ey);
            EXPECT_NEAR(toStart, toEnd, 0.0005);
            // The radius from the chord and the bulge alone: c (1 + b^2) / (4 |b|).
            const double c = std::hypot(chord[0], chord[1]);
            EXPECT_NEAR(toStart, c * (1 + b * b) / (4 * std::fabs(b)), 0.001);
            // Left of the chord for a counter-clockwise arc under a half circle or a clockwise
            // one over it; right otherwise; on it for a half circle.
            const double side = (chord[0] * (cy - sy) - chord[1] * (cx - sx)) / c;
            if (std::fabs(b) == 1) {
                EXPECT_NEAR(side, 0, 0.001);
            } else {
                EXPECT_GT(side * b * (1 - std::fabs(b)), 0);
            }
        }
    }
}

}  // namespace
}  // namespace orvalia
