#include "cam/machine/parallel_writer.h"

#include <iterator>
#include <system_error>
#include <utility>

namespace orvalia::cam {

ParallelWriter::ParallelWriter(ProgramWriter& writer, std::size_t threads, std::size_t ahead)
    : writer_(writer),
      threads_(threads),
      passes_(static_cast<std::size_t>(writer.Passes())),
      most_ahead_(ahead) {}

ParallelWriter::~ParallelWriter() {
    failed_.store(true);  // what is still queued is only taken, not written
    if (work_) work_->Close();
    if (putter_.joinable()) putter_.join();
}

void ParallelWriter::Add(Path&& path) {
    if (failed_.load(std::memory_order_relaxed)) return;
    cost_ += Cost(path);
    batch_.push_back(std::move(path));
    if (cost_ >= kBatchCost) Submit();
}

std::unique_ptr<RunSink::Run> ParallelWriter::Prepare(std::vector<Path>&& paths) const {
    Later later = PrepareLater(std::move(paths));
    later.prepare();
    return std::move(later.run);
}

RunSink::Later ParallelWriter::PrepareLater(std::vector<Path>&& paths) const {
    auto parts = std::make_shared<Parts>();
    parts->paths = std::move(paths);
    auto run = std::make_unique<Formatted>();
    run->parts = parts;
    return {std::move(run), [this, parts = std::move(parts)] { Fill(*parts); }};
}

void ParallelWriter::Fill(Parts& parts) const {
    std::vector<Path> paths = std::move(parts.paths);
    auto publish = [&parts](auto&& change) {
        {
            std::lock_guard lock(parts.mutex);
            change();
        }
        parts.changed.notify_all();
    };
    // Dropped after a failure.
    if (!failed_.load(std::memory_order_relaxed)) {
        try {
            // Batches cut as Add cuts them; where they are cut does not show in the program.
            for (std::size_t begin = 0; begin < paths.size();) {
                if (ahead_.load(std::memory_order_relaxed) >= most_ahead_) {
                    publish([&] {
                        parts.rest.assign(std::make_move_iterator(paths.begin() + begin),
                                          std::make_move_iterator(paths.end()));
                    });
                    break;
                }
                std::size_t end = begin, cost = 0;
                while (end < paths.size() && cost < kBatchCost) cost += Cost(paths[end++]);
                std::vector<Path> batch(std::make_move_iterator(paths.begin() + begin),
                                        std::make_move_iterator(paths.begin() + end));
                Made made = Format(std::move(batch));
                made.ahead = made.piece.text.text.size();
                ahead_ += made.ahead;
                if (spent_) spent_(std::move(batch));
                publish([&] { parts.pieces.push_back(std::move(made)); });
                begin = end;
            }
        } catch (...) {  // in the program's place, after the pieces made
            publish([&] { parts.failure = std::current_exception(); });
        }
    }
    std::vector<Path>().swap(paths);  // freed here, on the formatting thread
    publish([&] { parts.done = true; });
}

void ParallelWriter::Add(std::unique_ptr<Run>&& run) {
    Parts& parts = *static_cast<Formatted&>(*run).parts;
    if (failed_.load(std::memory_order_relaxed)) return;
    if (!batch_.empty()) Submit();  // the paths added before it
    for (std::size_t taken = 0;;) {
        std::unique_lock lock(parts.mutex);
        parts.changed.wait(lock, [&] { return parts.done || parts.pieces.size() > taken; });
        if (parts.pieces.size() == taken) break;  // done, every piece taken
        Made made = std::move(parts.pieces[taken++]);
        lock.unlock();
        Chain chain = Link();
        Submit([this, made = std::move(made), chain = std::move(chain)]() mutable {
            return Numbered(std::move(made), std::move(chain));
        });
    }
    if (parts.failure) {
        Submit([failure = parts.failure]() -> Made { std::rethrow_exception(failure); });
    }
    for (Path& path : parts.rest) Add(std::move(path));
}

ParallelWriter::Chain ParallelWriter::Link() {
    if (!writer_.Numbered()) return {};
    if (!end_.valid()) {  // the first piece: nothing is written yet
        std::promise<Number> first;
        first.set_value(writer_.NextNumber());
        end_ = first.get_future().share();
    }
    Chain chain{end_, std::make_shared<std::promise<Number>>()};
    end_ = chain.end->get_future().share();
    return chain;
}

ParallelWriter::Made ParallelWriter::Make(std::vector<Path>&& batch, Chain chain) const {
    Made made = Format(std::move(batch));
    if (spent_) spent_(std::move(batch));
    return Numbered(std::move(made), std::move(chain));
}

ParallelWriter::Made ParallelWriter::Format(std::vector<Path>&& batch) const {
    Made made;
    if (measure_) {
        for (const Path& path : batch) {
            if (!path.segments.empty()) made.measures.push_back(measure_(path));
        }
    }
    made.piece = writer_.Format(std::move(batch));
    return made;
}

ParallelWriter::Made ParallelWriter::Numbered(Made&& made, Chain chain) const {
    // Numbered here, beside the other pieces, so that the putter only writes the text.
    if (!chain.end) {  // without numbers only checked, whatever the start
        writer_.Number(made.piece, 0);
        return made;
    }
    // The piece tells the next one where it ends before numbering itself: the wait is only for
    // the one before to be formatted. Jobs start in their order, so the one before is running or
    // done and never waits for this one; one that failed leaves its promise broken.
    Number start;
    try {
        start = chain.start.get();
    } catch (const std::future_error&) {  // numbered by the program
    }
    chain.end->set_value(start ? writer_.NumberAfter(made.piece, *start) : std::nullopt);
    if (start) writer_.Number(made.piece, *start, Spare());
    return made;
}

TextBuffer ParallelWriter::Spare() const {
    std::lock_guard lock(spare_mutex_);
    if (spare_.empty()) return {};
    TextBuffer spare = std::move(spare_.back());
    spare_.pop_back();
    return spare;
}

void ParallelWriter::Keep(ProgramPiece& piece) const {
    if (!piece.text.numbered) return;
    std::lock_guard lock(spare_mutex_);
    if (spare_.size() < threads_ + 1) spare_.push_back(std::move(piece.text.numbered->text));
}

// The measures first: a failure of the piece ends the program, and its figures with it.
void ParallelWriter::Put(Made&& made) {
    ahead_ -= made.ahead;
    for (const double measure : made.measures) measured_ += measure;
    ProgramPiece& piece = made.piece;
    writer_.Add(std::move(piece));  // reads the piece's text, and leaves it
    Keep(piece);
}

void ParallelWriter::Submit() {
    Chain chain = Link();  // the first before the putter starts on the writer
    Submit([this, batch = std::move(batch_), chain = std::move(chain)]() mutable {
        return Make(std::move(batch), std::move(chain));
    });
    batch_ = {};
    cost_ = 0;
}

void ParallelWriter::Submit(OrderedWork<Made>::Job job) {
    if (!work_) {
        // Ahead: enough pieces for every thread to be busy while the putter takes the oldest.
        work_ = std::make_unique<OrderedWork<Made>>(threads_, 2 * threads_ + 2);
        try {
            putter_ = std::thread([this] { PutPieces(); });
        } catch (const std::system_error&) {  // the pieces are put here, as they are made
        }
    }
    work_->Submit(std::move(job));
    if (!putter_.joinable()) {
        while (work_->Pending()) {
            std::optional<Made> made;
            try {
                made = work_->Take();
                if (!failed_.load()) Put(std::move(*made));
            } catch (...) {
                if (!failed_.exchange(true)) failure_ = std::current_exception();
            }
        }
    }
}

void ParallelWriter::PutPieces() {
    for (;;) {
        std::optional<Made> made;
        try {
            made = work_->Take();
            if (!made) return;
            // After a failure the pieces still made are taken, so that the pool never waits.
            if (!failed_.load()) Put(std::move(*made));
        } catch (...) {
            if (!failed_.exchange(true)) failure_ = std::current_exception();
        }
    }
}

std::exception_ptr ParallelWriter::Drain() {
    if (!work_) {
        // A single batch: written here, without a thread.
        if (!batch_.empty() && !failed_.load()) {
            try {
                Put(Make(std::move(batch_), Link()));
            } catch (...) {
                failed_.store(true);
                failure_ = std::current_exception();
            }
            batch_ = {};
        }
        return failure_;
    }
    if (!batch_.empty() && !failed_.load()) Submit();
    work_->Close();
    if (putter_.joinable()) putter_.join();
    return failure_;
}

}  // namespace orvalia::cam
