#include "dxf/group_reader.h"

#include <cstring>
#include <optional>

#include "platform/failure.h"
#include "platform/limits.h"

namespace orvalia {

namespace {
// A source known to be small gets a buffer of its size (and one byte, to see its end at the
// first read). The buffer is not cleared: only what was filled and the room behind it, which
// Fill sets, is ever read.
std::size_t BufferSize(const ByteSource& source) {
    const std::optional<std::size_t> size = source.SizeHint();
    return size && *size < GroupReader::kBufferSize ? *size + 1 : GroupReader::kBufferSize;
}
}  // namespace

GroupReader::GroupReader(std::unique_ptr<ByteSource> source, LineEnds ends)
    : source_(std::move(source)),
      capacity_(BufferSize(*source_)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_ + kRoom)),
      anyEnd_(ends == LineEnds::Any) {}

GroupReader::GroupReader(GroupReader&& other) noexcept
    : source_((other.TakeBack(), std::move(other.source_))),
      capacity_(other.capacity_),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      end_(other.end_),
      block_(other.block_),
      crMask_(other.crMask_),
      sourceDone_(other.sourceDone_),
      skipLf_(other.skipLf_),
      bufferHoldsTab_(other.bufferHoldsTab_),
      bufferHoldsComma_(other.bufferHoldsComma_),
      lineMayHoldTab_(other.lineMayHoldTab_),
      lineMayHoldComma_(other.lineMayHoldComma_),
      lineInBuffer_(other.lineInBuffer_),
      anyEnd_(other.anyEnd_),
      long_(std::move(other.long_)),
      line_(other.line_) {}

GroupReader::~GroupReader() {
    TakeBack();
}

void GroupReader::LendTo(GroupPair& pair) {
    TakeBack();
    if (pair.lender_) pair.lender_->TakeBack();
    lent_ = &pair;
    pair.lender_ = this;
}

void GroupReader::ReturnTexts() {
    if (!lent_) return;
    lent_->code.Own();
    lent_->value.Own();
}

void GroupReader::TakeBack() {
    if (!lent_) return;
    ReturnTexts();
    lent_->lender_ = nullptr;
    lent_ = nullptr;
}

GroupPair::GroupPair(const GroupPair& other)
    : code(other.code),
      value(other.value),
      codeIsNumber(other.codeIsNumber),
      codeNumber(other.codeNumber),
      codeValue(other.codeValue),
      line(other.line) {}

GroupPair& GroupPair::operator=(const GroupPair& other) {
    code = other.code;
    value = other.value;
    codeIsNumber = other.codeIsNumber;
    codeNumber = other.codeNumber;
    codeValue = other.codeValue;
    line = other.line;
    return *this;
}

GroupPair::~GroupPair() {
    if (lender_) lender_->TakeBack();
}

bool GroupReader::Fill() {
    ReturnTexts();  // the buffer is about to change
    pos_ = 0;
    end_ = 0;
    while (!sourceDone_ && end_ == 0) {
        const std::size_t got = source_->Read(buffer_.get(), capacity_);
        if (got == 0) sourceDone_ = true;
        end_ = got;
    }
    // The stop CR, and the rest of the room defined, for the scans and words that reach into it.
    buffer_[end_] = '\r';
    std::memset(buffer_.get() + end_ + 1, 0, kRoom - 1);
    StartMask();
    // One search of the whole buffer instead of one of every line.
    bufferHoldsTab_ = std::memchr(buffer_.get(), '\t', end_) != nullptr;
    bufferHoldsComma_ = std::memchr(buffer_.get(), ',', end_) != nullptr;
    return end_ > 0;
}

bool GroupReader::Refill() {
    while (Fill()) {
        if (skipLf_) {
            skipLf_ = false;
            if (buffer_[0] == '\n' && ++pos_ == end_) continue;
        }
        return true;
    }
    return false;
}

std::string_view GroupReader::ReadLongLine() {
    // The line runs past the buffer: gather it in long_.
    long_.assign(buffer_.get() + pos_, end_ - pos_);
    pos_ = end_;
    while (Fill()) {
        const char* data = buffer_.get();
        const std::size_t length = anyEnd_ ? NextEnd() : NextCr();
        if (long_.size() + length > kLongestLine) FailLongLine();
        long_.append(data, length);
        if (length < end_) {
            pos_ = length + 1;
            if (data[length] == '\n') break;  // LineEnds::Any only
            if (pos_ < end_)
                pos_ += data[pos_] == '\n';
            else
                skipLf_ = true;
            break;
        }
        pos_ = end_;
    }
    // The last line of the file may have no end.
    lineMayHoldTab_ = long_.find('\t') != std::string::npos;
    lineMayHoldComma_ = long_.find(',') != std::string::npos;
    lineInBuffer_ = false;
    return long_;
}

std::string_view GroupReader::ReadLineAnyEnd() {
    if (AtEnd()) FailPastEnd();
    ++line_;
    const std::size_t start = pos_;
    const std::size_t at = NextEnd();
    if (at == end_) return ReadLongLine();
    const char* data = buffer_.get();
    pos_ = at + 1;
    if (data[at] == '\r') {
        if (pos_ < end_)
            pos_ += data[pos_] == '\n';
        else
            skipLf_ = true;
    }
    lineMayHoldTab_ = bufferHoldsTab_;
    lineMayHoldComma_ = bufferHoldsComma_;
    lineInBuffer_ = true;
    return {data + start, at - start};
}

void GroupReader::FailLongLine() {
    long_ = std::string();  // its memory too
    throw Failure("line " + std::to_string(line_) + " is longer than " + kLongestLineText +
                      ", more than any drawing's line",
                  line_);
}

void GroupReader::FailPastEnd() const {
    if (line_ == 0) throw Failure("the file is empty");
    throw Failure("read past the end of the file after line " + std::to_string(line_), line_);
}

}  // namespace orvalia
