/*
 * Writes each drawing call as one record in `log_`, then passes the same arguments on to
 * `forward_` if there is one. Without it the canvas just records.
 */
#include "view/recording_canvas.h"

#include <charconv>

namespace orvalia {

void RecordingCanvas::Number(float value) {
    char text[32];
    // Nine significant digits tell any two floats apart, so different coordinates give different
    // logs: 0.1f is written as 0.100000001.
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                      std::chars_format::general, 9);
    log_ += ' ';
    log_.append(text, result.ptr);
}

void RecordingCanvas::DrawLine(float x1, float y1, float x2, float y2) {
    log_ += "line";
    // The list fixes the order of the numbers, which is the order of the parameters.
    for (float v : {x1, y1, x2, y2}) Number(v);
    log_ += '\n';
    if (forward_) forward_->DrawLine(x1, y1, x2, y2);
}

void RecordingCanvas::DrawArc(float cx, float cy, float r, float start, float end) {
    log_ += "arc";
    for (float v : {cx, cy, r, start, end}) Number(v);
    log_ += '\n';
    if (forward_) forward_->DrawArc(cx, cy, r, start, end);
}

void RecordingCanvas::DrawCircle(float cx, float cy, float r) {
    log_ += "circle";
    for (float v : {cx, cy, r}) Number(v);
    log_ += '\n';
    if (forward_) forward_->DrawCircle(cx, cy, r);
}

void RecordingCanvas::PrintText(std::string_view text) {
    log_ += "text ";
    // The text goes in as it stands, without quotes or escapes.
    log_ += text;
    log_ += '\n';
    if (forward_) forward_->PrintText(text);
}

void RecordingCanvas::ClearCanvas() {
    log_ += "clear\n";
    if (forward_) forward_->ClearCanvas();
}

}  // namespace orvalia
