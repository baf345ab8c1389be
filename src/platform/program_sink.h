#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace orvalia {

// The program being written. Nothing reaches its name until Commit: a
// program that fails half-way must never stand where a machine would run it.
class ProgramSink {
  public:
    virtual ~ProgramSink() = default;
    // One block; the line end CR LF is added here.
    virtual void WriteLine(std::string_view block) = 0;
    // One block ended by `lineEnd` (a controller that wants LF). A sink that writes CR LF only
    // refuses any other line end.
    virtual void WriteLineEnded(std::string_view block, std::string_view lineEnd) {
        if (lineEnd != "\r\n") throw Failure("this program writes CR LF line ends only");
        WriteLine(block);
    }
    // `count` whole blocks at once, each already ended by `lineEnd`: the same bytes as their
    // WriteLineEnded calls, in fewer and larger writes. A sink without its own hands them on
    // one at a time.
    virtual void WriteBlocks(std::string_view blocks, std::int64_t count, std::string_view lineEnd);
    // The program is complete: put it in place. Failures to write are reported here at the
    // latest, as a Failure.
    virtual void Commit() = 0;
};

// Writes into a temporary file beside `path` and renames it over `path` on Commit. Without a
// Commit the temporary file is removed and the previous file stays as it was.
std::unique_ptr<ProgramSink> CreateProgramFileSink(const std::string& path);

// Collects the program in `into`, which Commit keeps; without a Commit it is left empty.
std::unique_ptr<ProgramSink> CreateProgramMemorySink(std::string& into);

}  // namespace orvalia
