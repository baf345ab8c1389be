#include "iso/iso_pass.h"

#include <cmath>
#include <string>

#include "dxf/entity_pass.h"
#include "dxf/reading.h"
#include "iso/iso_blocks.h"
#include "iso/iso_number.h"
#include "platform/program_sink.h"
#include "polyline/polyline_handlers.h"
#include "view/entities.h"
#include "view/plot_pass.h"

namespace orvalia {

namespace {

// A block is assembled in place: the number, the words and the coordinates, then handed on
// in one piece.
char* Put(char* p, std::string_view text) {
    for (const char c : text) *p++ = c;
    return p;
}

// The room a move block needs besides its G word: the number and four coordinates with
// their addresses.
constexpr std::size_t kMoveRoom = kBlockNumberRoom + 4 * (kIsoNumberRoom + 2) + 4;

// Assembles a block of at most `room` characters with fill(start), which returns the end,
// and writes it.
template <class Fill>
void WriteBlock(Pass& pass, std::size_t room, Fill&& fill) {
    char local[256];
    std::string large;
    char* start = local;
    if (room > sizeof local) {
        large.resize(room);
        start = large.data();
    }
    const char* end = fill(start);
    pass.output->WriteLine({start, static_cast<std::size_t>(end - start)});
}

constexpr Dispatch kIsoDispatch[] = {
    {"POLYLINE", PolylineToIso}, {"LINE", LineToIso},   {"ARC", ArcToIso},
    {"CIRCLE", CircleToIso},     {"POINT", PointToIso},
};

}  // namespace

namespace {

// The start every move block shares: its number, the G word and the target point.
char* PutMoveStart(char* p, Pass& pass, std::string_view gWord, double x, double y) {
    p = WriteNextBlockNumber(p, pass.state);
    p = Put(p, gWord);
    *p++ = 'X';
    p = WriteIsoNumber(p, x);
    p = Put(p, " Y");
    return WriteIsoNumber(p, y);
}

}  // namespace

void WriteMove(Pass& pass, std::string_view gWord, double x, double y) {
    WriteBlock(pass, kMoveRoom + gWord.size(), [&](char* p) {
        p = PutMoveStart(p, pass, gWord, x, y);
        *p++ = ';';
        return p;
    });
}

void WriteArcMove(Pass& pass, std::string_view gWord, double x, double y, double i, double j) {
    WriteBlock(pass, kMoveRoom + gWord.size(), [&](char* p) {
        p = PutMoveStart(p, pass, gWord, x, y);
        p = Put(p, " I");
        p = WriteIsoNumber(p, i);
        p = Put(p, " J");
        p = WriteIsoNumber(p, j);
        return Put(p, "; ");
    });
}

void WriteTextBlock(Pass& pass, std::string_view block) {
    std::string text;
    AppendNextBlockNumber(text, pass.state);
    text += block;
    pass.output->WriteLine(text);
}

void LineToIso(Pass& pass) {
    LineValues line;
    if (!ReadLineEntity(pass, line)) return;
    WriteMove(pass, " G00 ", line.x1, line.y1);
    WriteMove(pass, " G01 ", line.x2, line.y2);
    DrawLineEntity(pass, line);
}

void PointToIso(Pass& pass) {
    PointValues point;
    if (!ReadPointEntity(pass, point)) return;
    WriteMove(pass, " G00 ", point.x, point.y);
    DrawPointEntity(pass, point);
}

void ArcToIso(Pass& pass) {
    ArcValues arc;
    if (!ReadArcEntity(pass, arc)) return;
    const double a0 = Radians(arc.start);
    const double a1 = Radians(arc.end);
    const double xs = arc.x + arc.radius * std::cos(a0);
    const double ys = arc.y + arc.radius * std::sin(a0);
    const double xe = arc.x + arc.radius * std::cos(a1);
    const double ye = arc.y + arc.radius * std::sin(a1);
    WriteMove(pass, " G00 ", xs, ys);
    WriteArcMove(pass, " G03 ", xe, ye, arc.x - xs, arc.y - ys);
    DrawArcEntity(pass, arc);
}

void CircleToIso(Pass& pass) {
    ArcValues circle;
    if (!ReadCircleEntity(pass, circle)) return;
    WriteMove(pass, " G00 ", circle.x + circle.radius, circle.y);
    WriteArcMove(pass, " G03 ", circle.x - circle.radius, circle.y, -circle.radius, 0);
    WriteArcMove(pass, " G03 ", circle.x + circle.radius, circle.y, circle.radius, 0);
    DrawCircleEntity(pass, circle);
}

void CmdGCode_Click(Session& session) {
    session.state.BlockNumber = 0;
    TakeViewFromTextBoxes(session);
    RunEntityPass(session, Button::CmdGCode, [&](Pass& pass) {
        std::unique_ptr<ProgramSink> output =
            session.files.CreateOutput(session.window.Caption(Label::LabelGFile));
        pass.output = output.get();
        WriteTextBlock(pass, " G90; # absolute coordinates ");
        WriteTextBlock(pass, " G71; # metric programming unit ");
        DispatchEntities(pass, kIsoDispatch);
        WriteTextBlock(pass, " M02; # program end ");
        output->Commit();
    });  // an uncommitted program is thrown away with its sink
}

}  // namespace orvalia
