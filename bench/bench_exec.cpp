// orvalia-bench-exec: runs a command and reports its wall time and peak resident memory, for
// the whole-job figures of the benchmark (the batch command, the peers' programs).
//
//   orvalia-bench-exec COMMAND [ARG]...    prints "seconds=S rss_kb=K"
//
// The command's standard output is discarded, so that its printing does not count; its exit
// status is passed on.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: orvalia-bench-exec COMMAND [ARG]...\n", stderr);
        return 2;
    }
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("seconds=%.6f rss_kb=%ld\n", seconds, usage.ru_maxrss);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1;
}
