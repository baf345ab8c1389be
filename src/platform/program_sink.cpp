#include "platform/program_sink.h"

#include "platform/output_file.h"

namespace orvalia {

void ProgramSink::WriteBlocks(std::string_view blocks, std::int64_t, std::string_view lineEnd) {
    if (lineEnd.empty()) throw Failure("a program's blocks need a line end");
    while (!blocks.empty()) {
        const std::size_t end = blocks.find(lineEnd);
        if (end == std::string_view::npos) throw Failure("a program's block has no line end");
        WriteLineEnded(blocks.substr(0, end), lineEnd);
        blocks.remove_prefix(end + lineEnd.size());
    }
}

namespace {

// Blocks go to the file in pieces of this size.
constexpr std::size_t kChunk = 1 << 20;
// Many blocks at once go to the file straight from this size on: a write of them costs less
// than their copy into the buffer.
constexpr std::size_t kDirect = 64 << 10;

class FileSink final : public ProgramSink {
  public:
    // Only a plain file may become a program: a pipe or a device is refused.
    explicit FileSink(const std::string& path) : file_(path, OutputFile::NonRegular::Refuse) {
        buffer_.reserve(kChunk);
    }

    void WriteLine(std::string_view block) override { WriteLineEnded(block, "\r\n"); }

    void WriteLineEnded(std::string_view block, std::string_view lineEnd) override {
        if (buffer_.size() + block.size() + lineEnd.size() > kChunk && !buffer_.empty()) Flush();
        buffer_.append(block);
        buffer_.append(lineEnd);
    }

    void WriteBlocks(std::string_view blocks, std::int64_t, std::string_view) override {
        // A large piece goes to the file as it is, without a copy into the buffer.
        if (blocks.size() >= kDirect) {
            if (!buffer_.empty()) Flush();
            file_.Write(blocks);
            return;
        }
        if (buffer_.size() + blocks.size() > kChunk && !buffer_.empty()) Flush();
        buffer_.append(blocks);
    }

    void Commit() override {
        Flush();
        file_.Commit();
    }

  private:
    void Flush() {
        file_.Write(buffer_);
        buffer_.clear();
    }

    OutputFile file_;
    std::string buffer_;
};

class MemorySink final : public ProgramSink {
  public:
    explicit MemorySink(std::string& into) : into_(into) { into_.clear(); }
    void WriteLine(std::string_view block) override { WriteLineEnded(block, "\r\n"); }
    void WriteLineEnded(std::string_view block, std::string_view lineEnd) override {
        text_.append(block);
        text_.append(lineEnd);
    }
    void WriteBlocks(std::string_view blocks, std::int64_t, std::string_view) override {
        text_.append(blocks);
    }
    void Commit() override { into_ = std::move(text_); }

  private:
    std::string& into_;
    std::string text_;
};

}  // namespace

std::unique_ptr<ProgramSink> CreateProgramFileSink(const std::string& path) {
    return std::make_unique<FileSink>(path);
}

std::unique_ptr<ProgramSink> CreateProgramMemorySink(std::string& into) {
    return std::make_unique<MemorySink>(into);
}

}  // namespace orvalia
