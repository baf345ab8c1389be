#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvalia {

// Runs jobs on a few threads of its own and hands their results back in the order the jobs
// were submitted: one thread submits (then Closes), one (the same or another) takes. At most
// `ahead` jobs are queued or done but not yet taken, so memory stays bounded however fast the
// submitter is. A job's exception is rethrown by the Take of its result, in its place in the order.
// Where no thread can be had, Submit runs the job itself: the same results, one at a time.
//
// Jobs must not depend on each other's timing: each writes only what belongs to it. With one
// thread (or none) they run one at a time in the order submitted, and may then share state: a
// stage of a pipeline, beside the thread that feeds it.
template <class Result>
class OrderedWork {
  public:
    using Job = std::function<Result()>;

    OrderedWork(std::size_t threads, std::size_t ahead) : ahead_(std::max<std::size_t>(1, ahead)) {
        try {
            for (std::size_t t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {  // with fewer threads, or inline with none
        }
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;
    // Jobs not yet started are dropped; those running are waited for.
    ~OrderedWork() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    // A thread count for work that uses every core the machine offers the process, leaving
    // `others` for the stages around it; at least one.
    static std::size_t ThreadsBeside(std::size_t others, std::size_t most) {
        const std::size_t cores = std::thread::hardware_concurrency();
        return std::clamp<std::size_t>(cores > others ? cores - others : 1, 1, most);
    }

    // Queues a job, waiting while `ahead` results are outstanding.
    void Submit(Job job) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return slots_.size() < ahead_; });
        if (workers_.empty()) {
            lock.unlock();
            Slot slot;
            Run(slot, job);
            lock.lock();
            slots_.push_back(std::move(slot));
            ++started_;
            done_.notify_all();
            return;
        }
        Slot& slot = slots_.emplace_back();
        slot.job = std::move(job);
        ++waiting_;
        queued_.notify_one();
    }

    // Whether a result is outstanding (submitted and not yet taken).
    bool Pending() const {
        std::lock_guard lock(mutex_);
        return !slots_.empty();
    }
    // Whether a Submit would wait: a thread that both submits and takes must Take first.
    bool Full() const {
        std::lock_guard lock(mutex_);
        return slots_.size() >= ahead_;
    }

    // From now on at most `most` jobs (at least one) run at once: a pool that had the machine to
    // itself makes room for the stages its results go to. Jobs running go on; the threads
    // beyond the count wait for others to finish before they start another.
    void Narrow(std::size_t most) {
        {
            std::lock_guard lock(mutex_);
            most_ = std::max<std::size_t>(1, most);
        }
        queued_.notify_all();
    }

    // No more jobs: a Take with none outstanding returns nothing instead of waiting.
    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        done_.notify_all();
    }

    // The result of the oldest job not yet taken, waiting until it is submitted and done; its
    // exception rethrown. Nothing once Closed and every result is taken.
    std::optional<Result> Take() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return slots_.empty() ? closed_ : slots_.front().done; });
        if (slots_.empty()) return std::nullopt;
        Slot slot = std::move(slots_.front());
        slots_.pop_front();
        --started_;
        lock.unlock();
        room_.notify_one();
        if (slot.error) std::rethrow_exception(slot.error);
        return std::move(slot.result);
    }

  private:
    struct Slot {
        Job job;
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
    };

    static void Run(Slot& slot, Job& job) {
        try {
            slot.result.emplace(job());
        } catch (...) {
            slot.error = std::current_exception();
        }
        slot.done = true;
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            queued_.wait(lock, [&] { return (waiting_ > 0 && running_ < most_) || stopping_; });
            if (stopping_) return;
            // The oldest job nobody has started: slots before it are started or done. A
            // deque keeps references to its elements while others are added or taken at its
            // ends, so the slot stays put while the lock is let go.
            Slot& slot = slots_[started_];
            ++started_;
            --waiting_;
            ++running_;
            Job job = std::move(slot.job);
            lock.unlock();
            Slot finished;
            Run(finished, job);
            lock.lock();
            slot.result = std::move(finished.result);
            slot.error = finished.error;
            slot.done = true;
            --running_;  // this thread then starts the next job itself, if it may
            // The taker waits for the front only, but which slot that is changes with every
            // Take: wake it whenever one is done.
            done_.notify_all();
        }
    }

    const std::size_t ahead_;
    mutable std::mutex mutex_;
    std::condition_variable queued_, done_, room_;
    std::deque<Slot> slots_;   // submitted and not yet taken, oldest first
    std::size_t started_ = 0;  // of slots_, the first this many are started (or done)
    std::size_t waiting_ = 0;  // the rest
    std::size_t running_ = 0;  // jobs on the threads now
    std::size_t most_ = std::numeric_limits<std::size_t>::max();  // of them at once (Narrow)
    bool stopping_ = false;
    bool closed_ = false;
    std::vector<std::thread> workers_;  // last: they start once everything they use is there
};

}  // namespace orvalia
