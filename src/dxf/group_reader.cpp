#include "dxf/group_reader.h"

#include <cstring>

#include "dxf/failure.h"

namespace orvalia {

namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

namespace {
// A source known to be small gets a buffer of its size (and one byte, to see its end at the
// first read); the buffer is not cleared, only ever read where it was filled.
std::size_t BufferSize(const ByteSource& source) {
    const std::optional<std::size_t> size = source.SizeHint();
    return size && *size < kBufferSize ? *size + 1 : kBufferSize;
}
}  // namespace

GroupReader::GroupReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)),
      capacity_(BufferSize(*source_)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

bool GroupReader::Fill() {
    pos_ = 0;
    end_ = 0;
    while (!sourceDone_ && end_ == 0) {
        const std::size_t got = source_->Read(buffer_.get(), capacity_);
        if (got == 0) sourceDone_ = true;
        end_ = got;
    }
    return end_ > 0;
}

bool GroupReader::AtEnd() {
    if (pos_ == end_ && !Fill()) return true;
    if (skipLf_) {
        skipLf_ = false;
        if (buffer_[pos_] == '\n') {
            ++pos_;
            if (pos_ == end_ && !Fill()) return true;
        }
    }
    return false;
}

std::string_view GroupReader::ReadLine() {
    if (AtEnd()) {
        if (line_ == 0) throw Failure("the file is empty");
        throw Failure("read past the end of the file after line " + std::to_string(line_));
    }
    ++line_;
    const char* start = buffer_.get() + pos_;
    const auto* cr = static_cast<const char*>(std::memchr(start, '\r', end_ - pos_));
    if (cr) {
        pos_ = static_cast<std::size_t>(cr - buffer_.get()) + 1;
        skipLf_ = true;
        return {start, static_cast<std::size_t>(cr - start)};
    }
    // The line runs past the buffer: gather it in long_.
    long_.assign(start, end_ - pos_);
    while (Fill()) {
        start = buffer_.get();
        cr = static_cast<const char*>(std::memchr(start, '\r', end_));
        if (cr) {
            long_.append(start, static_cast<std::size_t>(cr - start));
            pos_ = static_cast<std::size_t>(cr - start) + 1;
            skipLf_ = true;
            return long_;
        }
        long_.append(start, end_);
    }
    return long_;  // the last line of the file, without an end
}

}  // namespace orvalia
