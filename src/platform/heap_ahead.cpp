#include "platform/heap_ahead.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ordered_work.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orvalia {
namespace {

// The C library's threads have heaps of their own that grow a few pages at a time: the case
// this is for, and where its blocks are known to come from the heap.
#if defined(__GLIBC__) && defined(__linux__)
constexpr bool kMakesRoom = true;
#else
constexpr bool kMakesRoom = false;
#endif

// A room is taken in steps below the size from which the C library maps a block of its own
// (128 KiB), so that they come from the heap, one growth each.
constexpr std::size_t kStep = std::size_t{64} << 10;
// The first room; each next one twice the last, up to the most: a small job grows by little.
constexpr std::size_t kFirstRoom = std::size_t{512} << 10;

// Faults in the pages that lie wholly in the blocks, as a write would (the contents stay as
// they are), a run of adjacent blocks at a time. The blocks are held while this runs. Older
// systems without the call leave the pages to be faulted in as they are written.
void FaultIn(std::vector<char*> blocks, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kGap = 64;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0) return;
    std::sort(blocks.begin(), blocks.end());
    for (std::size_t k = 0; k < blocks.size();) {
        const auto begin = reinterpret_cast<std::uintptr_t>(blocks[k]);
        auto end = begin + size;
        // Adjacent blocks are a word or two of the heap's apart.
        for (++k; k < blocks.size() && reinterpret_cast<std::uintptr_t>(blocks[k]) - end <= kGap;
             ++k)
            end = reinterpret_cast<std::uintptr_t>(blocks[k]) + size;
        const std::uintptr_t first = (begin + page - 1) & ~(page - 1), last = end & ~(page - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    }
#else
    (void)blocks;
    (void)size;
#endif
}

}  // namespace

struct HeapAhead::State {
    explicit State(std::size_t room) : most(std::max(room, kStep)) {}
    ~State() {
        for (Room& room : held) {
            if (room.faulting) faulting->Take();
            for (char* step : room.steps) std::free(step);
        }
        std::free(fence);
    }

    struct Room {
        std::vector<char*> steps;
        bool faulting = false;  // its fault-in submitted and not yet taken
    };

    // A room after those held: steps taken from the heap and held, their pages faulted in
    // beside where asked. Made while the open room is nearly used and the next one is held,
    // so that its steps grow the heap instead of coming from those rooms.
    void Make(bool faultIn) {
        Room& room = held.emplace_back();
        const std::size_t size = std::min(next, most);
        next = std::min(2 * next, most);
        for (std::size_t got = 0; got < size; got += kStep) {
            auto* step = static_cast<char*>(std::malloc(kStep));
            if (!step) break;
            room.steps.push_back(step);
        }
        if (room.steps.empty() || !faultIn) return;
        if (!faulting) faulting = std::make_unique<OrderedWork<int>>(1, kHeld);
        faulting->Submit([blocks = room.steps] {
            FaultIn(blocks, kStep);
            return 0;
        });
        room.faulting = true;
    }
    // The first room held freed for the blocks to come, once its pages are in; its highest
    // step stays held, so that the free room below it is not given back to the system as the
    // top of the heap would be. The room before's highest step goes with it.
    void Open() {
        Room room = std::move(held.front());
        held.erase(held.begin());
        if (room.faulting) faulting->Take();
        char* const top =
            room.steps.empty() ? nullptr : *std::max_element(room.steps.begin(), room.steps.end());
        for (char* step : room.steps)
            if (step != top) std::free(step);
        std::free(fence);
        fence = top;
        open = room.steps.size() * kStep;
        taken = 0;
    }

    static constexpr std::size_t kHeld = 2;  // rooms held at most, one of them being made
    const std::size_t most;
    std::size_t next = kFirstRoom;
    std::size_t taken = 0, open = 0;  // taken since the open room was opened; its size
    std::vector<Room> held;           // the rooms to come, oldest first
    char* fence = nullptr;            // the open room's highest step
    bool started = false;
    std::unique_ptr<OrderedWork<int>> faulting;
};

HeapAhead::HeapAhead(std::size_t room) : state_(std::make_unique<State>(room)) {}

HeapAhead::~HeapAhead() = default;

void HeapAhead::Took(std::size_t bytes) {
    if (!kMakesRoom) return;
    State& s = *state_;
    s.taken += bytes;
    if (!s.started) {
        // The first room is used at once, its pages faulted in as they are written.
        s.started = true;
        s.Make(false);
        s.Open();
        s.Make(true);
        return;
    }
    // The bytes counted are about those taken: the next room is opened when the open one is
    // nearly used, after the one after it is made.
    if (8 * s.taken < 7 * s.open) return;
    s.Make(true);
    s.Open();
}

struct FaultAhead::State {
    // Asks queued at most: a few megabytes, beyond which the writer would catch up anyway.
    static constexpr std::size_t kQueued = 4;
    ~State() { Wait(); }
    void Wait() {
        for (; outstanding > 0; --outstanding) faulting->Take();
    }
    std::size_t outstanding = 0;
    std::unique_ptr<OrderedWork<int>> faulting;
};

FaultAhead::FaultAhead() : state_(std::make_unique<State>()) {}

FaultAhead::~FaultAhead() = default;

void FaultAhead::Wait() {
    state_->Wait();
}

void FaultAhead::Ahead(const void* begin, std::size_t bytes) {
    Ahead(std::vector<Range>{{begin, bytes}});
}

void FaultAhead::Ahead(std::vector<Range> ranges) {
    std::erase_if(ranges, [](const Range& r) { return r.bytes == 0; });
    if (!kMakesRoom || ranges.empty()) return;
    State& s = *state_;
    if (!s.faulting) s.faulting = std::make_unique<OrderedWork<int>>(1, State::kQueued);
    if (s.outstanding == State::kQueued) s.faulting->Take(), --s.outstanding;
    s.faulting->Submit([ranges = std::move(ranges)] {
        for (const Range& r : ranges)
            FaultIn({static_cast<char*>(const_cast<void*>(r.begin))}, r.bytes);
        return 0;
    });
    ++s.outstanding;
}

}  // namespace orvalia
