// orvalia-floor: the least any reader of a DXF file has to do, the yardstick of the benchmark.
// It reads the file in blocks of 1 MiB with fread, splits the lines at CR or CR LF with memchr,
// and converts the value line of every group whose code is numeric (10-59, 60-79, 90-99,
// 210-239) with std::from_chars. Nothing more: no trimming beyond the leading blanks that
// from_chars does not skip, no checks, no entities. It is independent of the product's reader
// on purpose; keep it fixed, so that figures stay comparable.
//
//   orvalia-floor FILE     prints "seconds=S rss_kb=K values=N check=C"

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;

bool NumericCode(int code) {
    return (code >= 10 && code <= 59) || (code >= 60 && code <= 79) || (code >= 90 && code <= 99) ||
           (code >= 210 && code <= 239);
}

const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && *p == ' ') ++p;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvalia-floor FILE\n", stderr);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> buffer(2 * kBlock);
    std::size_t kept = 0;  // bytes of a line that crossed the end of the last block
    bool skipLf = false;   // the last block ended with a CR
    bool valueLine = false;
    bool numeric = false;
    long long values = 0;
    double check = 0;

    for (;;) {
        if (buffer.size() < kept + kBlock) buffer.resize(kept + kBlock);
        const std::size_t got = std::fread(buffer.data() + kept, 1, kBlock, file);
        const char* p = buffer.data();
        const char* end = buffer.data() + kept + got;
        if (skipLf && got > 0) {
            if (*p == '\n') ++p;
            skipLf = false;
        }
        for (;;) {
            const auto* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
            if (!cr) {
                if (got == 0)
                    cr = end;  // the last line, without an end
                else
                    break;
            }
            if (cr == end && p == end) break;
            if (valueLine) {
                if (numeric) {
                    double v = 0;
                    std::from_chars(SkipBlanks(p, cr), cr, v);
                    check += v;
                    ++values;
                }
            } else {
                int code = -1;
                std::from_chars(SkipBlanks(p, cr), cr, code);
                numeric = NumericCode(code);
            }
            valueLine = !valueLine;
            p = cr + 1;
            if (cr == end) break;
            if (p == end) {
                skipLf = true;
                break;
            }
            if (*p == '\n') ++p;
        }
        if (got == 0) break;
        kept = static_cast<std::size_t>(end - p);
        std::memmove(buffer.data(), p, kept);
    }
    std::fclose(file);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.6f rss_kb=%ld values=%lld check=%.17g\n", seconds, usage.ru_maxrss,
                values, check);
    return 0;
}
