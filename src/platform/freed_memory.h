#pragma once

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

}  // namespace orvalia
