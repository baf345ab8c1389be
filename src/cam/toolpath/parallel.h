#pragma once

#include <cstddef>
#include <functional>

namespace orvalia::cam {

// Below this many items a job stays on the calling thread: starting threads would cost more
// than they save, and small drawings are planned as they always were.
inline constexpr std::size_t kParallelItems = 8'192;

// Calls body(begin, end) for consecutive blocks of [0, n), on a few threads (the caller's among
// them) when n is large, else on the caller's alone. The blocks may run in any order and at
// once, so the body must write only what belongs to its own items: then the result does not
// depend on the threads' timing. The threads beside the caller's are kept for the next calls.
// The first exception a block throws is rethrown here, after every other thread is done with
// the call's blocks. Where no thread can be had, the caller does all the blocks. `most`:
// at most that many threads, the caller's counted (0: a few; 1: the caller's alone, as a test
// does to compare).
void ForBlocks(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body,
               unsigned most = 0);

}  // namespace orvalia::cam
