/*
 * Keeps a fixed table of temporary paths that a signal handler can walk without allocating.
 * RegisterTemporary fills a slot, ForgetTemporary frees it, and the handler unlinks what is still
 * in use.
 */
#include "platform/temporaries.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace orvalia {

namespace {

// A command writes at most a program, an image and a log at once.
constexpr int kSlots = 8;

struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
Slot slots[kSlots];

extern "C" void RemoveTemporariesAndDie(int signal) {
    for (Slot& slot : slots) {
        if (slot.used.load()) ::unlink(slot.path);  // async-signal-safe
    }
    // The signal is blocked while its own handler runs, so the raise stays pending and the
    // restored default action ends the process on return.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

}  // namespace

int RegisterTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        if (slot.used.load()) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        // Set after the copy, so the handler does not take up a path before it is complete.
        slot.used.store(true);
        return i;
    }
    return -1;
}

void ForgetTemporary(int slot) {
    // The -1 of a failed registration may be passed and does nothing.
    if (slot >= 0 && slot < kSlots) slots[slot].used.store(false);
}

void CleanUpOnSignals() {
    struct sigaction cleanup {};
    cleanup.sa_handler = RemoveTemporariesAndDie;
    ::sigemptyset(&cleanup.sa_mask);
    // Blocks all four during the handler, so a second one cannot interrupt the removal.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ::sigaddset(&cleanup.sa_mask, signal);
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction before {};
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &cleanup, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace orvalia
