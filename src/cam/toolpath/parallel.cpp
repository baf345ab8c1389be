#include "cam/toolpath/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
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

// One call's items, shared by its caller and the helpers that join it.
struct Job {
    const std::function<void(std::size_t, std::size_t)>* body = nullptr;
    std::size_t n = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    unsigned wanted = 0;  // helpers still to join it (under the pool's lock)
    unsigned active = 0;  // helpers working on it (under the pool's lock)
    std::condition_variable left;

    void Work() {
        try {
            while (!failed.load(std::memory_order_relaxed)) {
                const std::size_t begin = next.fetch_add(kBlock);
                if (begin >= n) return;
                (*body)(begin, std::min(n, begin + kBlock));
            }
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
            failed.store(true);
        }
    }
};

// Helper threads kept for the whole run: a large drawing's planning splits a dozen jobs in a
// row, and starting a thread for each of them took about as long as the shorter jobs. A helper
// joins a job that wants one; a call waits only for the helpers that joined it, and does
// every block that no helper takes, so that calls from several threads, or from inside a
// block, always end.
class Helpers {
  public:
    Helpers() = default;
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;
    ~Helpers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    // Runs the job on the calling thread and on up to `helpers` helpers.
    void Run(Job& job, unsigned helpers) {
        {
            std::lock_guard lock(mutex_);
            // More threads only for what is asked beyond the idle ones.
            while (threads_.size() - busy_ < helpers) {
                try {
                    threads_.emplace_back([this] { Serve(); });
                } catch (const std::system_error&) {
                    break;  // fewer helpers, or none: the caller takes their blocks
                }
            }
            job.wanted = helpers;
            waiting_.push_back(&job);
        }
        for (unsigned k = 0; k < helpers; ++k) wake_.notify_one();
        job.Work();
        std::unique_lock lock(mutex_);
        // Helpers that have not joined yet will find nothing left: they need not come.
        if (job.wanted > 0) std::erase(waiting_, &job);
        job.left.wait(lock, [&] { return job.active == 0; });
    }

  private:
    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            Job& job = *waiting_.front();
            if (--job.wanted == 0) waiting_.pop_front();
            ++job.active;
            ++busy_;
            lock.unlock();
            job.Work();
            lock.lock();
            --busy_;
            if (--job.active == 0) job.left.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job*> waiting_;  // jobs that want helpers, oldest first
    std::size_t busy_ = 0;      // helpers working on a job
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: they start once everything they use is there
};

}  // namespace

void ForBlocks(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body,
               unsigned most) {
    if (n < kParallelItems || most == 1) {
        if (n > 0) body(0, n);
        return;
    }
    static Helpers helpers;
    Job job;
    job.body = &body;
    job.n = n;
    const unsigned threads =
        std::clamp(std::thread::hardware_concurrency(), 1u, most > 0 ? most : kMostThreads);
    helpers.Run(job, threads - 1);
    if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace orvalia::cam
