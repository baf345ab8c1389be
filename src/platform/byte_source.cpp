/*
 * Supplies bytes through one interface from a descriptor or from memory. The open functions check
 * what can be checked early and pass the descriptor to a FileSource, which owns it from then on
 * and closes it. Reading moves forward only, and failures of the system calls become a Failure
 * with the system as its cause.
 */
#include "platform/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace orvalia {

namespace {

class FileSource final : public ByteSource {
  public:
    FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t Read(char* into, std::size_t size) override {
        // Repeats only when a signal interrupted the call before any byte arrived; a short read is
        // returned as it is.
        for (;;) {
            const ssize_t got = ::read(fd_, into, size);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno == EINTR) continue;
            throw Failure("cannot read \"" + Printable(path_, 4096) + "\": " + std::strerror(errno),
                          Failure::Cause::System);
        }
    }
    std::optional<std::size_t> SizeHint() const override {
        struct stat about;
        // Pipes and devices report no usable length, so only a regular file gives a hint.
        if (::fstat(fd_, &about) != 0 || !S_ISREG(about.st_mode)) return std::nullopt;
        return static_cast<std::size_t>(about.st_size);
    }

  private:
    int fd_;
    std::string path_;
};

class MemoryBytes final : public ByteSource {
  public:
    explicit MemoryBytes(std::string_view bytes) : rest_(bytes) {}
    std::size_t Read(char* into, std::size_t size) override {
        // With 10 bytes left and a size of 8, the calls return 8, then 2, then 0, which is the
        // end.
        const std::size_t n = std::min(size, rest_.size());
        std::memcpy(into, rest_.data(), n);
        rest_.remove_prefix(n);
        return n;
    }
    // Counts what is still unread, so it shrinks with each Read.
    std::optional<std::size_t> SizeHint() const override { return rest_.size(); }

  private:
    std::string_view rest_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw Failure("cannot open \"" + Printable(path, 4096) + "\": " + std::strerror(errno),
                      Failure::Cause::System);
    }
    // A folder opens fine but cannot be read; say so now rather than at the first read.
    char probe;
    // Asks for zero bytes, so nothing is consumed. A pipe fails here too, as it cannot seek, but
    // only EISDIR counts.
    if (::pread(fd, &probe, 0, 0) < 0 && errno == EISDIR) {
        ::close(fd);
        throw Failure("cannot open \"" + Printable(path, 4096) + "\": it is a folder",
                      Failure::Cause::System);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<FileSource>(fd, path);
}

std::unique_ptr<ByteSource> StandardInputSource() {
    // The copy gets the lowest free number from 3 up, staying clear of the standard streams. It
    // shares its read position with descriptor 0, so bytes read here are gone for both.
    const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        throw Failure(std::string("cannot read standard input: ") + std::strerror(errno),
                      Failure::Cause::System);
    }
    return std::make_unique<FileSource>(fd, "standard input");
}

std::unique_ptr<ByteSource> MemorySource(std::string_view bytes) {
    return std::make_unique<MemoryBytes>(bytes);
}

}  // namespace orvalia
