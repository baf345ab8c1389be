#pragma once

#include <cstddef>

namespace orvalia {

// Hands the pages of the heap's free chunks back to the system (where the C library can), so
// that a process which has just dropped a large job's data holds no more memory than it uses:
// the window stays small between jobs, and the batch command's exit has fewer pages to
// release. Safe on any thread; a no-op where the C library offers no such call.
void ReturnFreedMemory();

// While one lives, what is freed goes back to the system at once, the free top of every
// thread's heap included (which ReturnFreedMemory cannot reach); at its end ReturnFreedMemory
// runs. For the end of a job, around the freeing of what it held, where it waits anyway: it
// changes how the whole process's heap grows and shrinks. One at a time.
class ReturningFreedMemory {
  public:
    ReturningFreedMemory();
    ReturningFreedMemory(const ReturningFreedMemory&) = delete;
    ReturningFreedMemory& operator=(const ReturningFreedMemory&) = delete;
    ~ReturningFreedMemory();
};

// While one lives, a thread's heap made anew starts with about `room` bytes it may use, and a
// heap that shrinks keeps as much free at its top: threads started for a large piece of work,
// each taking megabytes in many blocks, then do not grow their heaps a few pages at a time, each
// growth a change of the process's mappings under the lock that every thread's page faults may
// wait for, nor give pages back that they fault in again. Nothing is touched: room not used
// costs no memory. One at a time; a no-op where the C library offers no such setting.
class RoomyHeaps {
  public:
    explicit RoomyHeaps(std::size_t room);
    RoomyHeaps(const RoomyHeaps&) = delete;
    RoomyHeaps& operator=(const RoomyHeaps&) = delete;
    ~RoomyHeaps();
};

}  // namespace orvalia
