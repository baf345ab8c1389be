/*
 * Checks how ForBlocks divides n items into half-open blocks and runs a callback on them, possibly
 * on several threads at once. What the callbacks share is therefore atomic or behind a mutex, and
 * results are read only after the call has returned or thrown.
 */
#include "cam/toolpath/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvalia::cam {
namespace {

TEST(ForBlocks, EveryItemOnceInBlocksThatDoNotOverlap) {
    const struct {
        const char* name;
        std::size_t n;
    } cases[] = {
        {"none", 0},
        {"one", 1},
        {"just below the threads' threshold", kParallelItems - 1},
        {"at the threshold", kParallelItems},
        {"many, not a whole number of blocks", 10 * kParallelItems + 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One counter an item, starting at zero: an item left out shows as 0, one handed out twice
        // as 2.
        std::vector<std::atomic<int>> seen(c.n);
        std::atomic<std::size_t> blocks{0};
        ForBlocks(c.n, [&](std::size_t begin, std::size_t end) {
            // An empty block is not allowed either, so with n = 0 the callback must not run at
            // all.
            ASSERT_LT(begin, end);
            ASSERT_LE(end, c.n);
            ++blocks;
            for (std::size_t i = begin; i < end; ++i) ++seen[i];
        });
        for (std::size_t i = 0; i < c.n; ++i) ASSERT_EQ(seen[i].load(), 1) << "item " << i;
        EXPECT_EQ(blocks.load() > 1, c.n >= kParallelItems);
    }
}

TEST(ForBlocks, AtMostTheThreadsAskedFor) {
    const std::size_t n = 40 * kParallelItems;
    for (const unsigned most : {1u, 2u, 3u}) {
        SCOPED_TRACE(most);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::vector<std::atomic<int>> seen(n);
        ForBlocks(
            n,
            [&](std::size_t begin, std::size_t end) {
                {
                    // A std::set cannot take insertions from several threads at once; the counters
                    // below are atomic and need no lock.
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                for (std::size_t i = begin; i < end; ++i) ++seen[i];
            },
            most);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(seen[i].load(), 1) << "item " << i;
        // Fewer threads are fine, as one may finish all the blocks before another gets any.
        EXPECT_LE(threads.size(), most);
        if (most == 1) {
            EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
        }
    }
}

TEST(ForBlocks, AFailingBlockFailsTheWholeAfterEveryThreadHasEnded) {
    for (const std::size_t n : {std::size_t{100}, 4 * kParallelItems}) {
        SCOPED_TRACE(n);
        std::atomic<std::size_t> running{0};
        try {
            ForBlocks(n, [&](std::size_t begin, std::size_t end) {
                ++running;
                // Exactly one block holds item n / 2. With n = 100 that is item 50: a block [0,
                // 64) would fail and [64, 100) would not.
                const bool fails = begin <= n / 2 && n / 2 < end;
                // Counted down before the throw, so that the failing block does not itself leave
                // the counter above zero.
                --running;
                if (fails) throw std::runtime_error("block of the middle item");
            });
            ADD_FAILURE() << "no failure came through";
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(std::string(failure.what()), "block of the middle item");
        }
        EXPECT_EQ(running.load(), 0u);
    }
}

}  // namespace
}  // namespace orvalia::cam
