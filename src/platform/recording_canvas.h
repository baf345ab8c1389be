#pragma once

#include <cstdio>
#include <string>

#include "platform/canvas.h"

namespace orvalia {

// A canvas that writes down every operation, one line each, in the form of the batch
// command's canvas log: "line X1 Y1 X2 Y2", "arc CX CY R START END", "circle CX CY R",
// "text STRING", "clear"; every number is the single value handed over, with 9 significant
// digits. Tests compare these traces; optionally it passes every call on to another canvas.
// With a stream, the log goes there in large pieces instead of growing in memory.
class RecordingCanvas final : public Canvas {
  public:
    RecordingCanvas(float width, float height, Canvas* forward = nullptr,
                    std::FILE* stream = nullptr)
        : width_(width), height_(height), forward_(forward), stream_(stream) {}
    // Writes what is still held. Whoever closes the stream calls Flush first: after that the
    // canvas does not touch the stream again unless it is drawn on.
    ~RecordingCanvas() override {
        if (!log_.empty()) Flush();
    }
    RecordingCanvas(const RecordingCanvas&) = delete;
    RecordingCanvas& operator=(const RecordingCanvas&) = delete;

    void DrawLine(float x1, float y1, float x2, float y2) override;
    void DrawArc(float cx, float cy, float r, float start, float end) override;
    void DrawCircle(float cx, float cy, float r) override;
    void PrintText(std::string_view text) override;
    void ClearCanvas() override;

    float Width() const override { return width_; }
    float Height() const override { return height_; }
    float Left() const override { return 0; }
    float Top() const override { return 0; }
    void Resize(float width, float height) { width_ = width, height_ = height; }

    const std::string& Log() const { return log_; }
    void ForgetLog() { log_.clear(); }
    // From now on the log goes to `stream`, with what is held so far.
    void StreamTo(std::FILE* stream) {
        stream_ = stream;
        if (log_.size() >= (1 << 16)) Flush();
    }
    // Writes what is held to the stream; false when the stream reported an error.
    bool Flush();

  private:
    void Number(float value);
    void EndOperation();

    float width_, height_;
    Canvas* forward_;
    std::FILE* stream_;
    bool streamFailed_ = false;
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
