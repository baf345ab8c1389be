#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/failure.h"
#include "platform/file_identity.h"
#include "platform/temporaries.h"

namespace orvalia {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A hidden name beside `target` for the file until it is complete.
std::string TemporaryName(const std::string& target) {
    const std::size_t slash = target.rfind('/');  // npos + 1 is 0: no folder part
    return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
}

// The tests of the named fallback set this; a file system without O_TMPFILE does the same.
bool UnnamedAllowed() {
    return std::getenv("ORVALIA_NAMED_TEMPORARIES") == nullptr;
}

// Paths that stand for a process's own streams (/dev/stdout, /dev/fd/1, /proc/self/fd/1: links
// all): written as streams even when a regular file stands behind them, since replacing that file
// would not reach the stream. A regular file of its own there, as in the memory file system at
// /dev/shm, is a file like any other.
bool NamesAStream(const std::string& path) {
    if (path.rfind("/dev/", 0) != 0 && path.rfind("/proc/", 0) != 0) return false;
    struct stat own;
    return ::lstat(path.c_str(), &own) != 0 || !S_ISREG(own.st_mode);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, NonRegular nonRegular)
    : path_(path), target_(WriteTarget(path)) {
    struct stat standing;
    const bool exists = ::stat(target_.c_str(), &standing) == 0;
    if ((exists && !S_ISREG(standing.st_mode)) || (exists && NamesAStream(path_))) {
        // A rename would put a file where a folder, a pipe or a device stood (even a device,
        // for root).
        if (nonRegular == NonRegular::Refuse || S_ISDIR(standing.st_mode)) {
            throw Failure(
                "cannot replace \"" + Printable(path_, 4096) + "\": it is not a regular file",
                Failure::Cause::System);
        }
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) Fail("cannot write", errno);
        streamed_ = true;
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The new file has the permissions of the one it replaces, or those of any new file.
    const mode_t mode = exists ? (standing.st_mode & 07777) : (0666 & ~mask);
    if (UnnamedAllowed()) {
        fd_ = ::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            unnamed_ = true;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            Fail("cannot write", errno);
        }
    }
    if (fd_ < 0) {
        temp_ = TemporaryName(target_);
        fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ < 0) Fail("cannot write", errno);
        slot_ = RegisterTemporary(temp_);
    }
    ::fchmod(fd_, mode);
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    ForgetTemporary(slot_);
    slot_ = -1;
}

void OutputFile::Write(std::string_view bytes) {
    if (fd_ < 0) Fail("cannot write", EBADF);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd_, p, left);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            Discard();
            Fail("cannot write", error);
        }
        p += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    written_ += bytes.size();
    if (!streamed_ && written_ - handed_ >= kWritebackChunk) {
        // The disk gets each chunk as it is written, without a wait, and writes it while the
        // rest is made: the Commit's fsync then waits for the last chunks only, not for the
        // whole of a large program. Where the file system cannot, the fsync does it all.
        ::sync_file_range(fd_, static_cast<off_t>(handed_), static_cast<off_t>(written_ - handed_),
                          SYNC_FILE_RANGE_WRITE);
        handed_ = written_;
    }
}

void OutputFile::Commit() {
    if (fd_ < 0) Fail("cannot write", EBADF);
    if (streamed_) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) Fail("cannot write", errno);
        return;
    }
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        const int error = errno;
        Discard();
        Fail("cannot write", error);
    }
    if (unnamed_) {
        // The file gets a name only now: straight its own where none stands yet, else a hidden
        // one that the rename below puts in place of the previous file.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        auto link = [&](const std::string& name) {
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return true;
            // Without /proc, a privileged process may still name the file by its descriptor.
            return errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
        };
        struct stat standing;
        if (::lstat(target_.c_str(), &standing) != 0 && link(target_)) {
            unnamed_ = false;
        } else {
            std::random_device random;
            for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
                std::string name = TemporaryName(target_);
                constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
                for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
                    name[i] = kLetters[random() % (sizeof kLetters - 1)];
                }
                slot_ = RegisterTemporary(name);
                if (link(name)) {
                    temp_ = name;
                } else {
                    const int error = errno;
                    ForgetTemporary(slot_);
                    slot_ = -1;
                    if (error != EEXIST) {
                        Discard();
                        Fail("cannot write", error);
                    }
                }
            }
            if (temp_.empty()) {
                Discard();
                Fail("cannot write", EEXIST);
            }
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        Discard();
        Fail("cannot write", error);
    }
    if (!temp_.empty()) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            Discard();
            Fail("cannot replace", error);
        }
        temp_.clear();
    }
    ForgetTemporary(slot_);
    slot_ = -1;
}

void OutputFile::Fail(const char* what, int error) const {
    throw Failure(
        std::string(what) + " \"" + Printable(path_, 4096) + "\": " + std::strerror(error),
        Failure::Cause::System);
}

}  // namespace orvalia
