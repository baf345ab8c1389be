#include "platform/heap_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace orvalia {
namespace {

// Blocks of a few sizes, each filled with its own bytes as it is taken, the way a stage keeps
// what it makes: the rooms made and faulted in beside leave every byte as written.
TEST(HeapAhead, BlocksTakenMeanwhileKeepTheirContents) {
    struct Case {
        const char* what;
        std::size_t room, blocks, size;
    };
    const Case cases[] = {
        {"small blocks, small rooms", 64 << 10, 200'000, 48},
        {"small blocks, large rooms", 4 << 20, 200'000, 48},
        {"blocks of a few kilobytes", 1 << 20, 20'000, 3000},
        {"a room smaller than a step", 1, 10'000, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<std::uint8_t[]>> kept;
        {
            HeapAhead ahead(c.room);
            for (std::size_t k = 0; k < c.blocks; ++k) {
                auto block = std::make_unique<std::uint8_t[]>(c.size);
                for (std::size_t b = 0; b < c.size; ++b)
                    block[b] = static_cast<std::uint8_t>(k * 31 + b);
                kept.push_back(std::move(block));
                ahead.Took(c.size);
            }
        }
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < kept.size(); ++k)
            for (std::size_t b = 0; b < c.size; ++b)
                wrong += kept[k][b] != static_cast<std::uint8_t>(k * 31 + b);
        EXPECT_EQ(wrong, 0u);
    }
}

// Made on one thread, used on another, and let go by the first, as a pipeline's stage is.
TEST(HeapAhead, ServesAThreadOfItsOwnAndEndsOnAnother) {
    HeapAhead* ahead = new HeapAhead(1 << 20);
    std::vector<std::unique_ptr<char[]>> kept;
    std::thread user([&] {
        for (int k = 0; k < 50'000; ++k) {
            kept.push_back(std::make_unique<char[]>(200));
            kept.back()[199] = 'x';
            ahead->Took(200);
        }
    });
    user.join();
    delete ahead;
    std::size_t marked = 0;
    for (const auto& block : kept) marked += block[199] == 'x';
    EXPECT_EQ(marked, kept.size());
    HeapAhead unused(1 << 20);  // never asked: nothing made, nothing to let go
}

// Pages asked ahead of a buffer's writer, a stretch at a time and in stretches of no whole page:
// what was written before stays, what is written after lands, and the memory may go after Wait.
TEST(FaultAhead, LeavesTheBufferAsWrittenWhileItsPagesAreAsked) {
    constexpr std::size_t kSize = std::size_t{16} << 20, kStretch = std::size_t{1} << 20;
    std::vector<std::uint32_t> buffer;
    buffer.reserve(kSize / sizeof(std::uint32_t));
    FaultAhead faults;
    for (std::size_t k = 0; k < buffer.capacity(); ++k) {
        if (k % (kStretch / sizeof(std::uint32_t)) == 0) {
            const std::size_t from = (k + kStretch / sizeof(std::uint32_t)) * sizeof(std::uint32_t);
            if (from + kStretch <= kSize)
                faults.Ahead(reinterpret_cast<const char*>(buffer.data()) + from, kStretch);
            faults.Ahead(reinterpret_cast<const char*>(buffer.data()) + 1, 100);
        }
        buffer.push_back(static_cast<std::uint32_t>(k * 2654435761u));
    }
    faults.Wait();
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < buffer.size(); ++k)
        wrong += buffer[k] != static_cast<std::uint32_t>(k * 2654435761u);
    EXPECT_EQ(wrong, 0u);
}

TEST(FaultAhead, RangesAskedTogetherLeaveEveryBufferAsWritten) {
    constexpr std::size_t kItems = std::size_t{1} << 20;
    std::vector<std::uint32_t> first, second;
    first.reserve(kItems), second.reserve(kItems);
    FaultAhead faults;
    for (std::size_t k = 0; k < kItems; ++k) {
        if (k % (kItems / 8) == 0) {
            const std::size_t from = k + kItems / 8, items = std::min(kItems / 8, kItems - from);
            // The buffers' next stretches, and a range of nothing, in one ask.
            faults.Ahead({{first.data() + from, items * sizeof(std::uint32_t)},
                          {second.data() + k, 0},
                          {second.data() + from, items * sizeof(std::uint32_t)}});
        }
        first.push_back(static_cast<std::uint32_t>(k * 2654435761u));
        second.push_back(static_cast<std::uint32_t>(~k));
    }
    faults.Wait();
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < kItems; ++k)
        wrong += (first[k] != static_cast<std::uint32_t>(k * 2654435761u)) +
                 (second[k] != static_cast<std::uint32_t>(~k));
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace orvalia
