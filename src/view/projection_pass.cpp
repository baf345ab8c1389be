#include "view/projection_pass.h"

#include "dxf/entity_pass.h"
#include "dxf/leading_number.h"
#include "dxf/reading.h"
#include "dxf/single.h"
#include "platform/canvas.h"
#include "view/entities.h"
#include "view/plot_pass.h"

namespace orvalia {

namespace {

// Half the display scale, without the horizontal margin of the standard mapping.
double HalfScaled(const Main& state, double value, float min) {
    return static_cast<double>(state.DisplayScale) * (value - static_cast<double>(min)) / 2;
}

// The values are rounded one after another, so that a failure always names the first one
// that does not fit (the order in which arguments are worked out is the compiler's).
void Line(Pass& pass, double x1, double y1, double x2, double y2) {
    const float sx1 = ToSingle(x1, "canvas x");
    const float sy1 = ToSingle(y1, "canvas y");
    const float sx2 = ToSingle(x2, "canvas x");
    const float sy2 = ToSingle(y2, "canvas y");
    pass.canvas.DrawLine(sx1, sy1, sx2, sy2);
}

constexpr Dispatch kFaceDispatch[] = {{"3DFACE", PlotFaceProjections}};

}  // namespace

void PlotEdgeProjections(Pass& pass, double xa, double ya, double za, double xb, double yb,
                         double zb) {
    const Main& s = pass.state;
    const double h = pass.canvas.Height();
    const double halfW = pass.canvas.Width() / 2.0f;  // the halves are formed in single
    const double halfH = pass.canvas.Height() / 2.0f;
    const double ya1 = h - HalfScaled(s, ya, s.MinY) - 50;
    const double yb1 = h - HalfScaled(s, yb, s.MinY) - 50;
    Line(pass, HalfScaled(s, xa, s.MinX), ya1, HalfScaled(s, xb, s.MinX), yb1);
    Line(pass, halfW + HalfScaled(s, za, s.MinZ), ya1, halfW + HalfScaled(s, zb, s.MinZ), yb1);
    Line(pass, HalfScaled(s, xa, s.MinX), halfH - HalfScaled(s, za, s.MinZ) - 50,
         HalfScaled(s, xb, s.MinX), halfH - HalfScaled(s, zb, s.MinZ) - 50);
}

void PlotFaceProjections(Pass& pass) {
    FaceValues f;
    if (!ReadFaceEntity(pass, f, true)) return;
    ForEachFaceEdge(f, [&](int a, int b) {
        PlotEdgeProjections(pass, f.x[a], f.y[a], f.z[a], f.x[b], f.y[b], f.z[b]);
    });
}

void cmd3DFACE_Click(Session& session) {
    std::string scale = session.window.Text(TextBox::TextScaling);
    NormaliseDecimalComma(scale);
    session.state.DisplayScale = ToSingle(LeadingNumber(scale), "the display scale");
    RunEntityPass(session, Button::cmd3DFACE,
                  [](Pass& pass) { DispatchEntities(pass, kFaceDispatch); });
}

}  // namespace orvalia
