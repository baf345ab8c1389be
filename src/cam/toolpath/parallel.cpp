#include "cam/toolpath/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvalia::cam {
namespace {

// A few threads only: the program shares the machine with a window and other work. The jobs
// split come after the reading, while the stages around them wait for their results.
constexpr unsigned kMostThreads = 8;
// Items a thread takes at a time: large enough that taking them is rare, small enough that
// the threads end together.
constexpr std::size_t kBlock = 1'024;

}  // namespace

void ForBlocks(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body,
               unsigned most) {
    if (n < kParallelItems || most == 1) {
        if (n > 0) body(0, n);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&] {
        try {
            while (!failed.load(std::memory_order_relaxed)) {
                const std::size_t begin = next.fetch_add(kBlock);
                if (begin >= n) return;
                body(begin, std::min(n, begin + kBlock));
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
            failed.store(true);
        }
    };
    const unsigned threads =
        std::clamp(std::thread::hardware_concurrency(), 1u, most > 0 ? most : kMostThreads);
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer helpers, or none: the caller's thread takes their blocks
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace orvalia::cam
