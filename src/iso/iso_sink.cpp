/*
 * Collects program blocks and makes them visible under the target name only at the end. The disk
 * sink gathers lines in a buffer that spills to a temporary file; Commit writes the remainder,
 * syncs, closes and renames, in that order. The memory sink follows the same contract with two
 * strings, and DiskFiles hands out the disk variants of source and sink.
 */
#include "iso/iso_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dxf/failure.h"

namespace orvalia {

namespace {

// Bytes gathered before a write, so that short blocks do not each cost a system call.
constexpr std::size_t kChunk = 1 << 20;

class FileSink final : public IsoSink {
  public:
    explicit FileSink(std::string path) : path_(std::move(path)) {
        const std::size_t slash = path_.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        // The same folder means the same file system, which rename needs: "out/a.nc" gives
        // "out/.a.nc.XXXXXX", and mkstemp fills in the X's.
        temp_ = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) Fail("cannot create");
        // mkstemp makes the file private; a program file is as readable as any other file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        buffer_.reserve(kChunk + 256);
    }

    // fd_ still being open marks a program that was not committed; Commit sets it to -1, so a
    // finished file is not unlinked here.
    ~FileSink() override {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_.c_str());
        }
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void WriteLine(std::string_view block) override {
        buffer_.append(block);
        buffer_ += "\r\n";
        if (buffer_.size() >= kChunk) Flush();
    }

    void Commit() override {
        Flush();
        // EINVAL means the file does not support syncing, which is no write error.
        if (::fsync(fd_) != 0 && errno != EINVAL) Fail("cannot write");
        const int fd = fd_;
        // Given up before close, so that the destructor cannot close the same number again after a
        // failure.
        fd_ = -1;
        if (::close(fd) != 0) {
            ::unlink(temp_.c_str());
            Fail("cannot write");
        }
        if (::rename(temp_.c_str(), path_.c_str()) != 0) {
            // unlink may overwrite errno, and the message has to give the reason rename failed.
            const int error = errno;
            ::unlink(temp_.c_str());
            errno = error;
            Fail("cannot replace");
        }
    }

  private:
    void Flush() {
        const char* p = buffer_.data();
        std::size_t left = buffer_.size();
        // write may take only part of the data, so the loop goes on from where it stopped.
        while (left > 0) {
            const ssize_t wrote = ::write(fd_, p, left);
            if (wrote < 0) {
                if (errno == EINTR) continue;
                Fail("cannot write");
            }
            p += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        buffer_.clear();
    }

    [[noreturn]] void Fail(const char* what) {
        throw Failure(std::string(what) + " \"" + path_ + "\": " + std::strerror(errno));
    }

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    std::string buffer_;
};

class MemorySink final : public IsoSink {
  public:
    // Emptied at the start, so an earlier program does not outlast a run that fails.
    explicit MemorySink(std::string& into) : into_(into) { into_.clear(); }
    void WriteLine(std::string_view block) override {
        text_.append(block);
        text_ += "\r\n";
    }
    void Commit() override { into_ = std::move(text_); }

  private:
    std::string& into_;
    std::string text_;
};

}  // namespace

std::unique_ptr<IsoSink> CreateFileSink(const std::string& path) {
    return std::make_unique<FileSink>(path);
}

std::unique_ptr<IsoSink> CreateMemorySink(std::string& into) {
    return std::make_unique<MemorySink>(into);
}

std::unique_ptr<ByteSource> DiskFiles::OpenInput(const std::string& path) {
    return OpenFileSource(path);
}

std::unique_ptr<IsoSink> DiskFiles::CreateOutput(const std::string& path) {
    return CreateFileSink(path);
}

}  // namespace orvalia
