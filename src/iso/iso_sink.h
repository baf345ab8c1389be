#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dxf/session.h"

namespace orvalia {

// The ISO program being written ("file number 2"). Nothing reaches its name until Commit: a
// program that fails half-way must never stand where a machine would run it.
class IsoSink {
  public:
    virtual ~IsoSink() = default;
    // One block; the line end CR LF is added here.
    virtual void WriteLine(std::string_view block) = 0;
    // The program is complete: put it in place. Failures to write are reported here at the
    // latest, as a Failure.
    virtual void Commit() = 0;
};

// Writes into a temporary file beside `path` and renames it over `path` on Commit. Without a
// Commit the temporary file is removed and the previous file stays as it was.
std::unique_ptr<IsoSink> CreateFileSink(const std::string& path);

// Collects the program in `into`, which Commit keeps; without a Commit it is left empty.
std::unique_ptr<IsoSink> CreateMemorySink(std::string& into);

// The files of a desktop session: the drawing from disk, the program to disk.
class DiskFiles final : public Files {
  public:
    std::unique_ptr<ByteSource> OpenInput(const std::string& path) override;
    std::unique_ptr<IsoSink> CreateOutput(const std::string& path) override;
};

// The files of a run in memory: the drawing is bytes the caller keeps alive (one drawing under
// any name), the program goes to `program` once committed. For the fuzzer and the sweeps.
class InMemoryFiles final : public Files {
  public:
    explicit InMemoryFiles(std::string_view drawing) : drawing_(drawing) {}
    std::unique_ptr<ByteSource> OpenInput(const std::string&) override {
        return MemorySource(drawing_);
    }
    std::unique_ptr<IsoSink> CreateOutput(const std::string&) override {
        return CreateMemorySink(program);
    }
    std::string program;

  private:
    std::string_view drawing_;
};

}  // namespace orvalia
