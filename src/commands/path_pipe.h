#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cam/model/path.h"
#include "commands/commands.h"

namespace orvalia {

// Hands paths to `next` on a thread of its own, in the order they come, a bounded number of
// segments behind. A failure of next's Add is kept, never thrown at the caller: the first one,
// after which nothing more goes on. Where no thread can be had, paths go on as they come.
class PathPipe final : public cam::PathSink {
  public:
    explicit PathPipe(cam::PathSink& next) : next_(next) { Start(); }
    PathPipe(const PathPipe&) = delete;
    PathPipe& operator=(const PathPipe&) = delete;
    // Without a Drain what is queued is left.
    ~PathPipe() {
        abandoned_.store(true);
        Stop();
    }

    void Add(cam::Path&& path) override {
        if (failed_.load(std::memory_order_relaxed)) return;
        if (!thread_.joinable()) return Put(std::move(path));
        batchSegments_ += path.segments.size();
        batch_.paths.push_back(std::move(path));
        if (batch_.paths.size() >= kBatchPaths || batchSegments_ >= kBatchSegments) Hand();
    }
    // Waits until everything handed over has gone on; then the first failure, if any.
    const std::string& Drain() {
        Stop();
        return failure_;
    }

  private:
    // Paths go over in batches, to take the lock seldom; the thread is at most kAhead segments
    // (some 4 MiB) and one batch behind, however long a path is.
    static constexpr std::size_t kBatchPaths = 64;
    static constexpr std::size_t kBatchSegments = 4096;
    static constexpr std::size_t kAhead = 1 << 16;
    // A thread that waits is woken only once there is this much to do again (a few batches, a
    // quarter of the room): stages about as fast as each other would otherwise wake each other
    // for every batch.
    static constexpr std::size_t kWakeBatches = 8;
    static constexpr std::size_t kWakeSegments = kAhead / 4;

    struct Batch {
        std::vector<cam::Path> paths;
        std::size_t segments = 0;
    };

    void Start() {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }

    void Hand() {
        std::deque<Batch> spent;
        {
            std::unique_lock lock(mutex_);
            if (queued_ >= kAhead) {
                room_.wait(lock, [&] {
                    return queued_ <= kAhead - kWakeSegments || queue_.empty() || failed_.load();
                });
            }
            if (!failed_.load()) {
                queued_ += batchSegments_;
                batch_.segments = batchSegments_;
                queue_.push_back(std::move(batch_));
                if (queue_.size() >= kWakeBatches || queued_ >= kWakeSegments) ready_.notify_one();
            }
            spent.swap(spent_);
        }
        batch_ = {};
        batchSegments_ = 0;
    }  // the batches passed on are freed here, by the thread that allocated them

    void Put(cam::Path&& path) {
        try {
            next_.Add(std::move(path));
        } catch (const std::exception& problem) {
            failure_ = FailureReason(problem);  // read by the caller only after the join
            failed_.store(true);
        }
    }

    // Hands the last batch and waits for the thread to end.
    void Stop() {
        if (!thread_.joinable()) return;
        if (!batch_.paths.empty() && !abandoned_.load()) Hand();
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

    void Run() {
        try {
            PassBatches();
        } catch (const std::exception& problem) {  // the lock's own failure
            failure_ = FailureReason(problem);
            failed_.store(true);
        }
        room_.notify_one();
    }

    void PassBatches() {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(mutex_);
                if (queue_.empty()) {
                    ready_.wait(lock, [&] {
                        return queue_.size() >= kWakeBatches || queued_ >= kWakeSegments || done_;
                    });
                }
                if (queue_.empty()) return;
                batch = std::move(queue_.front());
                queue_.pop_front();
            }
            for (std::size_t k = 0; k < batch.paths.size(); ++k) {
                if (failed_.load(std::memory_order_relaxed) || abandoned_.load()) break;
                Put(std::move(batch.paths[k]));
            }
            {
                std::lock_guard lock(mutex_);
                queued_ -= batch.segments;
                spent_.push_back(std::move(batch));
            }
            room_.notify_one();
        }
    }

    cam::PathSink& next_;
    std::string failure_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> abandoned_{false};
    Batch batch_;  // the caller's, until handed over
    std::size_t batchSegments_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Batch> queue_;
    std::deque<Batch> spent_;  // passed on, to be freed by the caller
    std::size_t queued_ = 0;   // segments in the queue
    bool done_ = false;
    std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace orvalia
