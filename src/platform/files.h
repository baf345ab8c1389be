#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/byte_source.h"
#include "platform/program_sink.h"

namespace orvalia {

// How a command opens its files: the drawing it reads and the program it writes. The disk is
// the usual answer; tests and the fuzzer keep both in memory.
class Files {
  public:
    virtual ~Files() = default;
    virtual std::unique_ptr<ByteSource> OpenInput(const std::string& path) = 0;
    virtual std::unique_ptr<ProgramSink> CreateOutput(const std::string& path) = 0;
    // A drawing is being opened: what was kept of an earlier one is read afresh.
    virtual void NewDrawing() {}
};

// The files of a desktop session: the drawing from disk, the program to disk.
// A drawing that is not a regular file (a pipe, "-" for standard input, a device) can be read
// only once, and may not end: it is read once into memory, at most kLargestStreamedInput with
// no line longer than kLongestLine, and every command of that drawing reads the copy.
class DiskFiles final : public Files {
  public:
    std::unique_ptr<ByteSource> OpenInput(const std::string& path) override;
    std::unique_ptr<ProgramSink> CreateOutput(const std::string& path) override;
    void NewDrawing() override {
        held_.reset();
        heldPath_.clear();
    }

  private:
    std::unique_ptr<std::string> held_;
    std::string heldPath_;
};

// The files of a run in memory: the drawing is bytes the caller keeps alive (one drawing under
// any name), the program goes to `program` once committed. For the fuzzer and the sweeps.
class InMemoryFiles final : public Files {
  public:
    explicit InMemoryFiles(std::string_view drawing) : drawing_(drawing) {}
    std::unique_ptr<ByteSource> OpenInput(const std::string&) override {
        return MemorySource(drawing_);
    }
    std::unique_ptr<ProgramSink> CreateOutput(const std::string&) override {
        return CreateProgramMemorySink(program);
    }
    std::string program;

  private:
    std::string_view drawing_;
};

}  // namespace orvalia
