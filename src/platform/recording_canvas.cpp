/*
 * Each drawing call appends one line to the log, ends it through EndOperation and then passes the
 * same arguments to the forward canvas, if there is one. EndOperation calls Flush only after a
 * line end, so the pieces it sends break between lines.
 */
#include "platform/recording_canvas.h"

#include <charconv>

#include "platform/failure.h"

namespace orvalia {

void RecordingCanvas::Number(float value) {
    char text[32];
    // Nine significant digits tell any two floats apart: 0.1f is written as 0.100000001. The
    // result has at most 15 characters, as in -1.17549435e-38, so the buffer is large enough.
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                      std::chars_format::general, 9);
    log_ += ' ';
    log_.append(text, result.ptr);
}

void RecordingCanvas::EndOperation() {
    log_ += '\n';
    if (file_ && log_.size() >= kPiece) Flush();
}

const std::string& RecordingCanvas::Flush() {
    // Without a file the log is kept, since memory is its only place.
    if (!file_) return writeFailure_;
    // Once a message is stored no further write is tried, so no later lines follow a gap in the
    // file.
    if (writeFailure_.empty() && !log_.empty()) {
        try {
            file_->Write(log_);
        } catch (const Failure& failure) {
            writeFailure_ = failure.what();
        }
    }
    log_.clear();
    return writeFailure_;
}

void RecordingCanvas::DrawLine(float x1, float y1, float x2, float y2) {
    log_ += "line";
    for (float v : {x1, y1, x2, y2}) Number(v);
    EndOperation();
    if (forward_) forward_->DrawLine(x1, y1, x2, y2);
}

void RecordingCanvas::DrawArc(float cx, float cy, float r, float start, float end) {
    log_ += "arc";
    for (float v : {cx, cy, r, start, end}) Number(v);
    EndOperation();
    if (forward_) forward_->DrawArc(cx, cy, r, start, end);
}

void RecordingCanvas::DrawCircle(float cx, float cy, float r) {
    log_ += "circle";
    for (float v : {cx, cy, r}) Number(v);
    EndOperation();
    if (forward_) forward_->DrawCircle(cx, cy, r);
}

void RecordingCanvas::PrintText(std::string_view text) {
    log_ += "text ";
    AppendShown(log_, text);
    EndOperation();
    if (forward_) forward_->PrintText(text);
}

void RecordingCanvas::DrawRapid(float x1, float y1, float x2, float y2) {
    log_ += "rapid";
    for (float v : {x1, y1, x2, y2}) Number(v);
    EndOperation();
    if (forward_) forward_->DrawRapid(x1, y1, x2, y2);
}

void RecordingCanvas::ClearCanvas() {
    log_ += "clear";
    EndOperation();
    if (forward_) forward_->ClearCanvas();
}

}  // namespace orvalia
