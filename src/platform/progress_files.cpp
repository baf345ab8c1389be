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

}  // namespace

std::unique_ptr<ByteSource> ProgressFiles::OpenInput(const std::string& path) {
    return std::make_unique<CountingSource>(files_.OpenInput(path), report_);
}

}  // namespace orvalia
