#include "platform/program_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/failure.h"

namespace orvalia {

namespace {

// Blocks go to the file in pieces of this size.
constexpr std::size_t kChunk = 1 << 20;

class FileSink final : public ProgramSink {
  public:
    explicit FileSink(std::string path) : path_(std::move(path)), target_(path_) {
        // The rename puts a new file in place of whatever stands at the name. Through a
        // symbolic link the program replaces the file that the link names, and the link stays.
        // Anything but a plain file (a folder, a pipe, a device such as /dev/null) is refused:
        // the rename would put a file where it stood, even a device, for root.
        struct stat standing;
        if (::stat(path_.c_str(), &standing) == 0) {
            if (!S_ISREG(standing.st_mode)) {
                throw Failure("cannot replace \"" + path_ + "\": it is not a regular file");
            }
            if (::lstat(path_.c_str(), &standing) == 0 && S_ISLNK(standing.st_mode)) {
                if (char* real = ::realpath(path_.c_str(), nullptr)) {
                    target_ = real;
                    std::free(real);
                }
            }
        }
        const std::size_t slash = target_.rfind('/');  // npos + 1 is 0: no folder part
        temp_ = target_.substr(0, slash + 1) + "." + target_.substr(slash + 1) + ".XXXXXX";
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) Fail("cannot create");
        // mkstemp makes the file private; a program file is as readable as any other file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        buffer_.resize(kChunk);
    }

    ~FileSink() override {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_.c_str());
        }
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void WriteLine(std::string_view block) override {
        const std::size_t size = block.size() + 2;
        if (used_ + size > buffer_.size()) {
            Flush();
            if (size > buffer_.size()) buffer_.resize(size);
        }
        char* p = buffer_.data() + used_;
        std::memcpy(p, block.data(), block.size());
        p[block.size()] = '\r';
        p[block.size() + 1] = '\n';
        used_ += size;
    }

    void WriteLineEnded(std::string_view block, std::string_view lineEnd) override {
        const std::size_t size = block.size() + lineEnd.size();
        if (used_ + size > buffer_.size()) {
            Flush();
            if (size > buffer_.size()) buffer_.resize(size);
        }
        char* p = buffer_.data() + used_;
        std::memcpy(p, block.data(), block.size());
        std::memcpy(p + block.size(), lineEnd.data(), lineEnd.size());
        used_ += size;
    }

    void Commit() override {
        Flush();
        if (::fsync(fd_) != 0 && errno != EINVAL) Fail("cannot write");
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            ::unlink(temp_.c_str());
            Fail("cannot write");
        }
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            ::unlink(temp_.c_str());
            errno = error;
            Fail("cannot replace");
        }
    }

  private:
    void Flush() {
        const char* p = buffer_.data();
        std::size_t left = used_;
        while (left > 0) {
            const ssize_t wrote = ::write(fd_, p, left);
            if (wrote < 0) {
                if (errno == EINTR) continue;
                Fail("cannot write");
            }
            p += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        used_ = 0;
    }

    [[noreturn]] void Fail(const char* what) {
        throw Failure(std::string(what) + " \"" + path_ + "\": " + std::strerror(errno));
    }

    std::string path_;    // as the user gave it, for messages
    std::string target_;  // the file that the program replaces
    std::string temp_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

class MemorySink final : public ProgramSink {
  public:
    explicit MemorySink(std::string& into) : into_(into) { into_.clear(); }
    void WriteLine(std::string_view block) override { WriteLineEnded(block, "\r\n"); }
    void WriteLineEnded(std::string_view block, std::string_view lineEnd) override {
        text_.append(block);
        text_.append(lineEnd);
    }
    void Commit() override { into_ = std::move(text_); }

  private:
    std::string& into_;
    std::string text_;
};

}  // namespace

std::unique_ptr<ProgramSink> CreateProgramFileSink(const std::string& path) {
    return std::make_unique<FileSink>(path);
}

std::unique_ptr<ProgramSink> CreateProgramMemorySink(std::string& into) {
    return std::make_unique<MemorySink>(into);
}

}  // namespace orvalia
