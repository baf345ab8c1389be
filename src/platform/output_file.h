#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orvalia {

// A file written whole or not at all. A regular file, or a name not yet taken, is written
// into an unnamed temporary file in its folder (Linux O_TMPFILE, which nothing can leave
// behind) or, where the file system has none, a hidden named one that the signal handlers
// remove; Commit gives it the name, and the previous file stays as it was until then. The new
// file keeps the permissions of the one it replaces. Symbolic links are followed, a dangling
// one too: the file is written where the link points, and the link stays.
// Anything else (a pipe, a terminal, a device, /dev/stdout) is written as a stream when
// `streams` allows it, else refused. Every write is checked: a failure is a Failure
// "cannot write "PATH": reason".
class OutputFile {
  public:
    enum class NonRegular { Refuse, Stream };
    OutputFile(const std::string& path, NonRegular nonRegular);
    // Without a Commit the temporary file goes and the previous file stays.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::string_view bytes);
    void Commit();
    bool Streamed() const { return streamed_; }
    const std::string& Path() const { return path_; }

  private:
    [[noreturn]] void Fail(const char* what, int error) const;
    void Discard();

    std::string path_;    // as the user gave it, for messages
    std::string target_;  // the file it replaces
    int fd_ = -1;
    bool streamed_ = false;
    bool unnamed_ = false;  // O_TMPFILE: no name until Commit
    std::string temp_;      // the named temporary file, when there is one
    int slot_ = -1;         // its place among the temporaries the signal handlers remove
    // Bytes written, and those already handed to the disk.
    std::size_t written_ = 0, handed_ = 0;
    static constexpr std::size_t kWritebackChunk = std::size_t{8} << 20;
};

}  // namespace orvalia
