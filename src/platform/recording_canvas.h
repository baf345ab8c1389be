#pragma once

#include <string>

#include "platform/canvas.h"
#include "platform/output_file.h"

namespace orvalia {

// A canvas that writes down every operation, one line each, in the form of the batch
// command's canvas log: "line X1 Y1 X2 Y2", "arc CX CY R START END", "circle CX CY R",
// "text STRING", "clear", and the cam road's "rapid X1 Y1 X2 Y2"; every number is the single value
// handed over, with 9 significant digits, and a text has its control bytes and backslashes escaped
// (Shown), so that it stays one line. Tests compare these traces; optionally it passes every call
// on to another canvas. With a file, the log goes there in large pieces instead of growing in
// memory.
class RecordingCanvas final : public Canvas {
  public:
    RecordingCanvas(float width, float height, Canvas* forward = nullptr)
        : width_(width), height_(height), forward_(forward) {}
    RecordingCanvas(const RecordingCanvas&) = delete;
    RecordingCanvas& operator=(const RecordingCanvas&) = delete;

    void DrawLine(float x1, float y1, float x2, float y2) override;
    void DrawArc(float cx, float cy, float r, float start, float end) override;
    void DrawCircle(float cx, float cy, float r) override;
    void PrintText(std::string_view text) override;
    void ClearCanvas() override;
    void DrawRapid(float x1, float y1, float x2, float y2) override;

    float Width() const override { return width_; }
    float Height() const override { return height_; }
    float Left() const override { return 0; }
    float Top() const override { return 0; }
    void Resize(float width, float height) { width_ = width, height_ = height; }

    const std::string& Log() const { return log_; }
    void ForgetLog() { log_.clear(); }
    // From now on the log goes to `file`, with what is held so far. The caller keeps the file
    // and commits it after a last Flush.
    void StreamTo(OutputFile* file) {
        file_ = file;
        if (log_.size() >= kPiece) Flush();
    }
    // Writes what is held to the file. After a failure to write, the log is no longer kept
    // (memory stays flat) and Flush returns the failure's message, as every later call does;
    // empty while all is written.
    const std::string& Flush();

  private:
    void Number(float value);
    void EndOperation();

    static constexpr std::size_t kPiece = 1 << 16;  // written at a time

    float width_, height_;
    Canvas* forward_;
    OutputFile* file_ = nullptr;
    std::string writeFailure_;
    std::string log_;
};

// A canvas that draws nothing, for runs whose picture nobody looks at.
class NullCanvas final : public Canvas {
  public:
    NullCanvas(float width, float height) : width_(width), height_(height) {}
    void DrawLine(float, float, float, float) override {}
    void DrawArc(float, float, float, float, float) override {}
    void DrawCircle(float, float, float) override {}
    void PrintText(std::string_view) override {}
    void ClearCanvas() override {}
    float Width() const override { return width_; }
    float Height() const override { return height_; }
    float Left() const override { return 0; }
    float Top() const override { return 0; }

  private:
    float width_, height_;
};

}  // namespace orvalia
