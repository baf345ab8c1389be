#include "platform/freed_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvalia {
namespace {

#if defined(__GLIBC__)
constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kBlock = 4096;            // beyond the per-thread caches of small blocks
constexpr std::size_t kHeld = 16 * kMiB;        // what the thread's heap holds
constexpr std::size_t kLargeBlock = 24 * kMiB;  // mapped alone, then freed, as in a large job

// The bytes the heaps have from the system, every thread's included.
std::size_t HeapBytes() {
    return mallinfo2().arena;
}

// Blocks allocated on a thread of their own, so in a heap of its own; the thread has ended.
std::vector<void*> HeldByAThread() {
    std::vector<void*> blocks;
    blocks.reserve(kHeld / kBlock);
    std::thread([&] {
        for (std::size_t b = 0; b < kHeld / kBlock; ++b) blocks.push_back(std::malloc(kBlock));
    }).join();
    return blocks;
}

void FreeAll(std::vector<void*>& blocks) {
    for (void* block : blocks) std::free(block);
    blocks.clear();
}

// Whether the blocks come from glibc's heaps: a sanitizer's allocator (the ASan build) has heaps
// of its own, of which glibc reports nothing.
bool GlibcHeaps() {
    void* volatile block = std::malloc(kBlock);  // kept from the optimiser
    const bool glibc = HeapBytes() > 0;
    std::free(block);
    return glibc;
}

// As after a large job, the C library's own threshold for giving back a heap's top is high.
void AfterALargeBlock() {
    void* volatile block = std::malloc(kLargeBlock);  // kept from the optimiser
    std::free(block);
}
#endif

// After a large job, the top of a thread's heap goes back only with a trim threshold set by
// hand: freed while one lives, what the thread allocated goes back.
TEST(ReturningFreedMemory, GivesBackTheFreeTopOfAThreadsHeap) {
#if defined(__GLIBC__)
    if (!GlibcHeaps()) GTEST_SKIP() << "the blocks do not come from glibc's heaps";
    AfterALargeBlock();
    std::vector<void*> blocks = HeldByAThread();
    const std::size_t held = HeapBytes();
    {
        const ReturningFreedMemory returning;
        FreeAll(blocks);
    }
    EXPECT_LE(HeapBytes() + kHeld * 3 / 4, held);
#else
    GTEST_SKIP() << "the heap's thresholds are glibc's";
#endif
}

// Once it has ended, heaps grow and shrink as after a large job: a top freed later stays for
// the next job to use.
TEST(ReturningFreedMemory, LeavesTheHeapsAsALargeJobWouldAfterwards) {
#if defined(__GLIBC__)
    if (!GlibcHeaps()) GTEST_SKIP() << "the blocks do not come from glibc's heaps";
    { const ReturningFreedMemory returning; }
    std::vector<void*> blocks = HeldByAThread();
    const std::size_t held = HeapBytes();
    FreeAll(blocks);
    EXPECT_GE(HeapBytes() + kHeld / 2, held);
#else
    GTEST_SKIP() << "the heap's thresholds are glibc's";
#endif
}

}  // namespace
}  // namespace orvalia
