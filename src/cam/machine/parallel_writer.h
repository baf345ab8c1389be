#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cam/machine/program_writer.h"
#include "cam/model/path.h"
#include "platform/ordered_work.h"

namespace orvalia::cam {

// Writes a program on several threads: batches of paths are formatted on a pool, each into a
// piece of the program's text (ProgramWriter::Format), and the pieces go into the program in
// the order of their paths on a thread of its own. The program, its figures and its first
// failure are the writer's alone, byte for byte, whatever the threads do. After a failure the
// paths that come are dropped. A program of a single batch is written on the caller's thread.
// Runs of paths may come formatted already (Prepare, on the thread that made them): they are
// only numbered here, and put in their place among the paths added.
class ParallelWriter final : public PathSink, public RunSink {
  public:
    // `writer` has its own machine; `threads` format, besides the one that puts the pieces.
    // Runs are formatted ahead while the text formatted ahead holds fewer than `ahead` bytes.
    ParallelWriter(ProgramWriter& writer, std::size_t threads, std::size_t ahead = kMostAhead);
    ParallelWriter(const ParallelWriter&) = delete;
    ParallelWriter& operator=(const ParallelWriter&) = delete;
    // Without a Drain what is still queued is left unwritten.
    ~ParallelWriter();

    void Add(Path&& path) override;
    // The run's paths in batches formatted on the calling thread, which also frees them (or
    // hands them to `spent`); while the texts formatted ahead and not yet in the program hold
    // more than the writer's `ahead`, the rest are left for Add to batch as it batches paths added
    // one by one. Safe on any thread, beside everything but the Drain.
    std::unique_ptr<Run> Prepare(std::vector<Path>&& paths) const override;
    // The same formatting, done by `prepare`: each batch goes into the program as soon as it
    // is formatted and those before it are in, while the next is formatted.
    Later PrepareLater(std::vector<Path>&& paths) const override;
    void Add(std::unique_ptr<Run>&& run) override;
    // Waits until every path added is in the program; then its first failure, if any.
    std::exception_ptr Drain();

    // Every path with something to cut measured on the formatting threads, and the measures
    // added up in the paths' order (so the sum is the one a single thread makes), from 0.
    using Measure = double (*)(const Path&);
    void MeasureWith(Measure measure) { measure_ = measure; }
    double Measured() const { return measured_; }  // after the Drain

    // The batches formatted, handed to `spent` on the formatting threads instead of freed there.
    using Spent = std::function<void(std::vector<Path>&&)>;
    void ReturnSpentTo(Spent spent) { spent_ = std::move(spent); }

  private:
    // A batch is about this much work: the blocks of some hundred paths, a piece of a few
    // hundred kilobytes, which outweighs a job's handing over many times.
    static constexpr std::size_t kBatchCost = 8192;
    // Text formatted ahead of its turn: about what the pieces in flight hold at most (14 of
    // ProgramWriter::kPieceRoom), so that a program of many passes is not held whole while
    // the one thread that puts the pieces catches up with the tour.
    static constexpr std::size_t kMostAhead = 32 << 20;  // bytes

    // A piece with its paths' measures.
    struct Made {
        ProgramPiece piece;
        std::vector<double> measures;
        std::size_t ahead = 0;  // bytes of text formatted ahead (Prepare)
    };
    // A piece's block numbers: it starts from where the one before it ends (none where that
    // cannot be told, and the program numbers it) and tells the one after it where it ends.
    using Number = std::optional<std::int64_t>;
    struct Chain {
        std::shared_future<Number> start;
        std::shared_ptr<std::promise<Number>> end;  // none without numbers
    };
    // Batches formatted ahead of their turn, and what failed after them: shared by the thread
    // that formats them and the one that adds them, which takes each as it comes.
    struct Parts {
        std::mutex mutex;
        std::condition_variable changed;  // a piece more, or the end
        std::vector<Path> paths;          // to format
        std::vector<Made> pieces;
        bool done = false;
        std::exception_ptr failure;
        std::vector<Path> rest;  // not formatted ahead
    };
    struct Formatted final : Run {
        std::shared_ptr<Parts> parts;
    };
    void Fill(Parts& parts) const;
    // A rapid move, a comment, a tool word or two besides the segments, on every pass.
    std::size_t Cost(const Path& path) const { return (path.segments.size() + 2) * passes_; }
    Chain Link();  // the next piece's
    Made Make(std::vector<Path>&& batch, Chain chain) const;
    Made Format(std::vector<Path>&& batch) const;   // Make's, before the numbers
    Made Numbered(Made&& made, Chain chain) const;  // Make's, after the text
    void Put(Made&& made);
    void Submit();
    void Submit(OrderedWork<Made>::Job job);
    void PutPieces();  // the putting thread's
    // The numbered texts written, kept for pieces to come: their pages stay the process's
    // instead of being given back and faulted in again.
    TextBuffer Spare() const;
    void Keep(ProgramPiece& piece) const;

    ProgramWriter& writer_;
    const std::size_t threads_;
    const std::size_t passes_;
    const std::size_t most_ahead_;
    Measure measure_ = nullptr;
    Spent spent_;
    double measured_ = 0;
    std::vector<Path> batch_;
    std::size_t cost_ = 0;            // of the batch
    std::shared_future<Number> end_;  // of the last piece's numbers
    mutable std::mutex spare_mutex_;
    mutable std::vector<TextBuffer> spare_;      // at most one a thread
    mutable std::atomic<std::size_t> ahead_{0};  // bytes formatted ahead, not yet put
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_;               // read only after the putting thread has ended
    std::unique_ptr<OrderedWork<Made>> work_;  // from the second batch on
    std::thread putter_;
};

}  // namespace orvalia::cam
