// orvalia-write-floor: the least any program writer has to do to leave a program of a given size
// safely on the disk, the yardstick of the disk's share of a job. It writes BYTES bytes of blocks
// of G-code in writes of 1 MiB into a new file beside OUT, each 8 MiB handed to the disk at once
// (sync_file_range), fsyncs it and renames it over OUT, as the product's program files are written
// (the previous OUT stays until the new one is complete).
// Run twice, it replaces a program of its own size, as a job run again does. Nothing else: no
// formatting, no reading. Like the floor it links nothing of the core, and stays fixed.
//
//   orvalia-write-floor BYTES OUT     prints "seconds=S rss_kb=K bytes=N"
//   orvalia-write-floor LIKE OUT      the bytes of the file LIKE (a job's program, read from the
//                                     page cache through a mapping): a disk that compresses
//                                     finds them as hard to write as the job's own

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;

int Fail(const std::string& what) {
    std::fprintf(stderr, "orvalia-write-floor: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t wrote = ::write(fd, p, n);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += wrote;
        n -= static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: orvalia-write-floor BYTES|LIKE OUT\n", stderr);
        return 2;
    }
    unsigned long long bytes = 0;
    const char* count = argv[1];
    const char* like = nullptr;  // the bytes to write, where a file gives them
    const auto [end, error] = std::from_chars(count, count + std::strlen(count), bytes);
    if (error != std::errc{} || *end != '\0') {
        const int in = ::open(count, O_RDONLY | O_CLOEXEC);
        struct stat about {};
        if (in < 0 || ::fstat(in, &about) != 0) return Fail(count);
        bytes = static_cast<unsigned long long>(about.st_size);
        if (bytes > 0) {
            void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, in, 0);
            if (mapped == MAP_FAILED) return Fail(count);
            like = static_cast<const char*>(mapped);
        }
        ::close(in);
    }
    const std::string out = argv[2], part = out + ".part";
    // A block of the size and look of the programs' arcs, repeated, where no file gives the bytes.
    const char kLine[] = "N123456 G02 X0795.226 Y1366.031 I-0000.225 J0050.530; \n";
    std::vector<char> block;
    block.reserve(kBlock);
    while (block.size() + sizeof kLine - 1 <= kBlock)
        block.insert(block.end(), kLine, kLine + sizeof kLine - 1);
    const auto started = std::chrono::steady_clock::now();
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(part);
    constexpr unsigned long long kChunk = 8ull << 20;
    unsigned long long written = 0, handed = 0;
    while (written < bytes) {
        const unsigned long long left = bytes - written;
        const std::size_t n = left < block.size() ? static_cast<std::size_t>(left) : block.size();
        if (!WriteAll(fd, like ? like + written : block.data(), n)) return Fail(part);
        written += n;
        if (written - handed >= kChunk) {
            ::sync_file_range(fd, static_cast<off_t>(handed), static_cast<off_t>(written - handed),
                              SYNC_FILE_RANGE_WRITE);
            handed = written;
        }
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return Fail(part);
    if (::rename(part.c_str(), out.c_str()) != 0) return Fail(out);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.6f rss_kb=%ld bytes=%llu\n", seconds, usage.ru_maxrss, bytes);
    return 0;
}
