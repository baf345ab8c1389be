#include "platform/freed_memory.h"

#include <algorithm>
#include <cstdlib>  // the C library's own macros (__GLIBC__) come with its headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvalia {

#if defined(__GLIBC__)
namespace {

// glibc gives back the free top of a thread's heap only in a free() of one of its blocks, and
// only while that top exceeds the trim threshold; malloc_trim reaches every heap's free chunks but
// the main heap's top alone. The threshold grows by itself with the largest block freed from a
// mapping of its own, so after a large job the tops never shrink: the planning's threads leave a
// few MB atop each of their heaps for the exit to release. At glibc's default while the job's last
// data is freed, they go back. Set once, the threshold and the size from which a block gets its own
// mapping no longer adjust themselves: afterwards both are where that adjustment ends up after
// a large job (a mapping from 32 MB on 64-bit), not where a small one would leave them.
constexpr int kTrimAtOnce = 128 * 1024;                                // glibc's default
constexpr int kMostMappedAlone = 4 * 1024 * 1024 * int{sizeof(long)};  // glibc's ceiling
constexpr int kTrimAfterwards = 2 * kMostMappedAlone;                  // as glibc pairs them
// The padding a heap grows by and keeps, by glibc's manual.
constexpr int kTopPad = 128 * 1024;

}  // namespace
#endif

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

ReturningFreedMemory::ReturningFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, kTrimAtOnce);
#endif
}

RoomyHeaps::RoomyHeaps([[maybe_unused]] std::size_t room) {
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(room, kMostMappedAlone)));
#endif
}

RoomyHeaps::~RoomyHeaps() {
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, kTopPad);
#endif
}

ReturningFreedMemory::~ReturningFreedMemory() {
    ReturnFreedMemory();
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMostMappedAlone);
    mallopt(M_TRIM_THRESHOLD, kTrimAfterwards);
#endif
}

}  // namespace orvalia
