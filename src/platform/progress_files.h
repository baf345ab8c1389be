#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

namespace orvalia {

// The files of another Files, with every read of a drawing reported: how many bytes of it have
// been read so far, and how many there are when that is known. The window shows progress from
// it; the callback runs on the reading thread, between two reads of the reader's buffer. The
// lines of the program last committed are counted too: one block a line, whatever the road.
class ProgressFiles final : public Files {
  public:
    using Report = std::function<void(std::uint64_t read, std::optional<std::uint64_t> total)>;

    ProgressFiles(Files& files, Report report) : files_(files), report_(std::move(report)) {}

    std::unique_ptr<ByteSource> OpenInput(const std::string& path) override;
    std::unique_ptr<ProgramSink> CreateOutput(const std::string& path) override;
    void NewDrawing() override { files_.NewDrawing(); }

    // The lines of the program created last, once it was committed; nullopt before.
    std::optional<std::int64_t> CommittedLines() const { return committed_; }

  private:
    Files& files_;
    Report report_;
    std::optional<std::int64_t> committed_;
};

}  // namespace orvalia
