/*
 * Wraps the sources and sinks of another Files so that bytes read are reported and blocks written
 * are counted. Each wrapper passes the call on first and counts afterwards, so a call that throws
 * adds nothing. Both wrappers keep references into the ProgressFiles that made them, which must
 * therefore outlive them.
 */
#include "platform/progress_files.h"

namespace orvalia {

namespace {

class CountingSource final : public ByteSource {
  public:
    CountingSource(std::unique_ptr<ByteSource> source, const ProgressFiles::Report& report)
        : source_(std::move(source)), report_(report) {
        if (const std::optional<std::size_t> size = source_->SizeHint()) total_ = *size;
    }

    std::size_t Read(char* into, std::size_t size) override {
        const std::size_t got = source_->Read(into, size);
        read_ += got;
        // A read that returns nothing is reported too, with an unchanged count. An empty callback
        // is skipped, as calling it would throw.
        if (report_) report_(read_, total_);
        return got;
    }
    std::optional<std::size_t> SizeHint() const override { return source_->SizeHint(); }

  private:
    std::unique_ptr<ByteSource> source_;
    const ProgressFiles::Report& report_;
    std::uint64_t read_ = 0;
    std::optional<std::uint64_t> total_;
};

class CountingSink final : public ProgramSink {
  public:
    CountingSink(std::unique_ptr<ProgramSink> sink, std::optional<std::int64_t>& committed)
        : sink_(std::move(sink)), committed_(committed) {}

    void WriteLine(std::string_view block) override {
        sink_->WriteLine(block);
        ++lines_;
    }
    void WriteLineEnded(std::string_view block, std::string_view lineEnd) override {
        sink_->WriteLineEnded(block, lineEnd);
        ++lines_;
    }
    void WriteBlocks(std::string_view blocks, std::int64_t count,
                     std::string_view lineEnd) override {
        sink_->WriteBlocks(blocks, count, lineEnd);
        lines_ += count;
    }
    void Commit() override {
        sink_->Commit();
        // Set only after the inner Commit returns, so a failed commit leaves no count.
        committed_ = lines_;
    }

  private:
    std::unique_ptr<ProgramSink> sink_;
    std::optional<std::int64_t>& committed_;
    std::int64_t lines_ = 0;
};

}  // namespace

std::unique_ptr<ProgramSink> ProgressFiles::CreateOutput(const std::string& path) {
    // Cleared before the output is opened, so the previous program's count does not survive a
    // failure there.
    committed_.reset();
    return std::make_unique<CountingSink>(files_.CreateOutput(path), committed_);
}

std::unique_ptr<ByteSource> ProgressFiles::OpenInput(const std::string& path) {
    return std::make_unique<CountingSource>(files_.OpenInput(path), report_);
}

}  // namespace orvalia
