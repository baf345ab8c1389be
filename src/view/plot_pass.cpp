/*
 * Draws the drawing's entities in the view the user typed in. A click first moves the text box
 * values into the session state, then runs an entity pass over kPlotDispatch, which ties entity
 * names to handlers. A handler reads into a fresh local struct and draws once its reader reports a
 * complete entity, so no value carries over from one entity to the next.
 */
#include "view/plot_pass.h"

#include "dxf/entity_pass.h"
#include "dxf/leading_number.h"
#include "dxf/reading.h"
#include "dxf/single.h"
#include "polyline/polyline_handlers.h"
#include "view/entities.h"
#include "view/view_mapping.h"

namespace orvalia {

void PlotLine(Pass& pass) {
    LineValues line;
    if (ReadLineEntity(pass, line)) DrawLineEntity(pass, line);
}

void PlotPoint(Pass& pass) {
    PointValues point;
    if (ReadPointEntity(pass, point)) DrawPointEntity(pass, point);
}

void PlotArc(Pass& pass) {
    ArcValues arc;
    if (ReadArcEntity(pass, arc)) DrawArcEntity(pass, arc);
}

void PlotCircle(Pass& pass) {
    ArcValues circle;
    if (ReadCircleEntity(pass, circle)) DrawCircleEntity(pass, circle);
}

void PlotText(Pass& pass) {
    TextValues text;
    if (!ReadTextEntity(pass, text)) return;
    // The zero-length line marks the insertion point and moves the current position there,
    // where the text's upper-left corner goes.
    DrawMappedLine(pass, text.x, text.y, text.x, text.y);
    pass.canvas.PrintText(text.text);
}

void PlotFace(Pass& pass) {
    FaceValues face;
    // With `false`, Z groups are skipped, so X and Y groups alone decide whether the face has
    // three or four edges.
    if (!ReadFaceEntity(pass, face, false)) return;
    ForEachFaceEdge(face, [&](int a, int b) {
        DrawMappedLine(pass, face.x[a], face.y[a], face.x[b], face.y[b]);
    });
}

namespace {

float TextBoxNumber(Session& session, TextBox box, const char* what) {
    std::string text = session.window.Text(box);
    // The comma is normalised in a local copy before LeadingNumber reads it; the box keeps what
    // the user typed. `what` names the value if it does not fit a float.
    NormaliseDecimalComma(text);
    return ToSingle(LeadingNumber(text), what);
}

constexpr Dispatch kPlotDispatch[] = {
    {"3DFACE", PlotFace},   {"POLYLINE", PlotPolyline}, {"LINE", PlotLine}, {"ARC", PlotArc},
    {"CIRCLE", PlotCircle}, {"POINT", PlotPoint},       {"TEXT", PlotText},
};

}  // namespace

void TakeViewFromTextBoxes(Session& session) {
    // Check all three before changing any, so a bad box leaves the view as it was.
    const float scale = TextBoxNumber(session, TextBox::TextScaling, "the display scale");
    const float minX = TextBoxNumber(session, TextBox::TextMinX, "MinX");
    const float minY = TextBoxNumber(session, TextBox::TextMinY, "MinY");
    session.state.DisplayScale = scale;
    session.state.MinX = minX;
    session.state.MinY = minY;
}

void cmdPLOT_Click(Session& session) {
    // This must come before the pass, because ScreenX and ScreenY read DisplayScale, MinX and MinY
    // from the state. A Failure here means the pass does not start.
    TakeViewFromTextBoxes(session);
    RunEntityPass(session, Button::cmdPLOT,
                  [](Pass& pass) { DispatchEntities(pass, kPlotDispatch); });
}

}  // namespace orvalia
