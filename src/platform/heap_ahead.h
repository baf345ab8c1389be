#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace orvalia {

// Memory made ready ahead on one thread's heap for the many small blocks it takes and keeps
// (a stage that holds what it makes until the end). Such a thread's heap grows by what each
// block needs, a page at a time, every growth a change of the process's mappings under a lock
// that holds up the page faults of the other threads; and every page is faulted in by the
// thread as it first writes it. Here the heap is grown by a room at a time, and the next room's
// pages are faulted in on a thread of its own while the one before is used. Where the C library
// or the system offers none of this, it does nothing: the same blocks, only slower.
class HeapAhead {
  public:
    // Rooms of `room` bytes at most, the first ones smaller.
    explicit HeapAhead(std::size_t room);
    HeapAhead(const HeapAhead&) = delete;
    HeapAhead& operator=(const HeapAhead&) = delete;
    // On any thread, once the thread it serves takes no more.
    ~HeapAhead();

    // On the thread it serves, always the same one: about `bytes` more taken and kept.
    void Took(std::size_t bytes);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Pages of memory already ours (a buffer reserved for what is to come) faulted in, as a write
// would, on a thread of its own, while the thread that will write them does other work. Where
// the system offers no such call, it does nothing.
class FaultAhead {
  public:
    FaultAhead();
    FaultAhead(const FaultAhead&) = delete;
    FaultAhead& operator=(const FaultAhead&) = delete;
    // Waits for the pages asked to be in: the memory may go once it ends.
    ~FaultAhead();

    // The pages wholly inside [begin, begin + bytes); from one thread. The memory must stay
    // until the next Wait (or the end); its contents are left as they are.
    void Ahead(const void* begin, std::size_t bytes);
    // Several such ranges, in one ask: a caller with many arrays waits for its queue less.
    struct Range {
        const void* begin;
        std::size_t bytes;
    };
    void Ahead(std::vector<Range> ranges);
    // Until every page asked is in.
    void Wait();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvalia
