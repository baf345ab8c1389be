#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dxf/group_pair.h"
#include "platform/byte_source.h"

namespace orvalia {

// Sequential line reading over a ByteSource, the "file number 1" of every pass. A line ends at
// a CR or at a CR LF pair, neither of which belongs to it; a lone LF is an ordinary character.
// With LineEnds::Any (the cam road's reading) a lone LF ends a line too.
// It reads through one buffer (smaller for a source known to be small): memory does not grow
// with the file, only with its longest line, and a line longer than kLongestLine fails.
//
// Every pass reads every line of the drawing through here, so the usual case is kept short
// and inline: a line that lies inside the buffer is a view into it, found in a bitmap of the
// CRs of 64 bytes at a time, and a CR kept after the buffer's last byte stops every search.
class GroupReader {
  public:
    // Bytes read from the source at a time: few enough to stay in the processor's cache from
    // the kernel's copy to the last line, which makes both faster than with a larger buffer.
    static constexpr std::size_t kBufferSize = 1 << 17;

    enum class LineEnds : std::uint8_t { CrOrCrLf, Any };

    explicit GroupReader(std::unique_ptr<ByteSource> source, LineEnds ends = LineEnds::CrOrCrLf);
    GroupReader(GroupReader&& other) noexcept;
    GroupReader& operator=(GroupReader&&) = delete;
    ~GroupReader();

    // Lets `pair` refer to lines in the buffer (PairText::Borrow): its texts are copied in
    // before the buffer changes, and when the reader goes. One pair at a time.
    void Lend(GroupPair& pair) {
        if (lent_ != &pair) LendTo(pair);
    }
    // The line last read in the buffer, to be lent: only while LineInBuffer().
    char* LineData(std::string_view line) { return buffer_.get() + (line.data() - buffer_.get()); }

    // True when no further character can be read.
    bool AtEnd() { return pos_ == end_ && !Refill(); }

    // Reads one line. The view stays valid until the next call of ReadLine or AtEnd.
    // Reading when AtEnd() is true is a Failure.
    std::string_view ReadLine() {
        if (anyEnd_) return ReadLineAnyEnd();
        if (AtEnd()) FailPastEnd();
        ++line_;
        const std::size_t start = pos_;
        const std::size_t cr = NextCr();
        if (cr == end_) return ReadLongLine();
        const char* data = buffer_.get();
        pos_ = cr + 1;
        // An LF that follows belongs to the line end; one that would start the next buffer is
        // left to Refill.
        if (pos_ < end_)
            pos_ += data[pos_] == '\n';
        else
            skipLf_ = true;
        lineMayHoldTab_ = bufferHoldsTab_;
        lineMayHoldComma_ = bufferHoldsComma_;
        lineInBuffer_ = true;
        return {data + start, cr - start};
    }

    // Number of the line that the last ReadLine returned (1-based).
    std::int64_t LineNumber() const { return line_; }

    // Whether the line last read may hold a TAB or a comma: false means it certainly holds
    // none, which spares the callers a search of every line (few drawings have either).
    bool LineMayHoldTab() const { return lineMayHoldTab_; }
    bool LineMayHoldComma() const { return lineMayHoldComma_; }
    // Whether the line last read lies in the buffer, with at least kRoom bytes readable from
    // any of its characters on (a line that crossed the buffer's end does not).
    bool LineInBuffer() const { return lineInBuffer_; }

    // Bytes readable behind the end of what was read: the stop CR, the rest of its block of 64,
    // and the words in which a lent text near the end may be read.
    static constexpr std::size_t kRoom = 64;

  private:
    // Where the next CR lies: the lowest bit of crMask_, the CRs of the 64 bytes from block_
    // on that have not been read yet. The CR kept at end_ stops every search; the room behind
    // it holds what the last block reads beyond it. A line is found without waiting for the
    // one before it to be looked at, which is what makes short lines cheap.
    std::size_t NextCr() {
        while (crMask_ == 0) {
            block_ += 64;
            crMask_ = ByteMask(buffer_.get() + block_, '\r');
        }
        const std::size_t cr = block_ + static_cast<std::size_t>(std::countr_zero(crMask_));
        crMask_ &= crMask_ - 1;
        return cr;
    }

    // NextCr for LineEnds::Any: the next line end at or after pos_ (an LF that starts the
    // buffer after a CR lies before pos_, and is passed over here).
    std::size_t NextEnd() {
        for (;;) {
            while (crMask_ == 0) {
                block_ += 64;
                crMask_ = EndMask(buffer_.get() + block_);
            }
            const std::size_t at = block_ + static_cast<std::size_t>(std::countr_zero(crMask_));
            crMask_ &= crMask_ - 1;
            if (at >= pos_) return at;
        }
    }
    // The ends of lines among the 64 bytes at p: every CR, and every LF but the one of a CR LF
    // pair (at a buffer's start, pos_ passes over that one). `first`: p starts the buffer.
    std::uint64_t EndMask(const char* p, bool first = false) const {
        const std::uint64_t cr = ByteMask(p, '\r');
        if (!anyEnd_) return cr;
        const std::uint64_t afterCr = (cr << 1) | std::uint64_t{!first && p[-1] == '\r'};
        return cr | (ByteMask(p, '\n') & ~afterCr);
    }

    // Bit i set: p[i] is `c`, for i from 0 to 63.
    static std::uint64_t ByteMask(const char* p, char c) {
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi8(c);
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const auto bits =
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
            mask |= std::uint64_t{bits} << (16 * i);
        }
        return mask;
#else
        std::uint64_t mask = 0;
        for (int i = 0; i < 8; ++i) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * i, 8);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
            // The high bit of each byte that equals c, exactly (no carry crosses a byte).
            const std::uint64_t x = word ^ (0x0101010101010101ull * static_cast<unsigned char>(c));
            const std::uint64_t marks =
                ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) &
                0x8080808080808080ull;
            // Gathers the eight high bits into one byte, byte k giving bit k.
            mask |= ((marks * 0x0002040810204081ull) >> 56) << (8 * i);
        }
        return mask;
#endif
    }

    // Starts the bitmap at the beginning of a freshly filled buffer.
    void StartMask() {
        block_ = 0;
        crMask_ = EndMask(buffer_.get(), true);
    }

    void LendTo(GroupPair& pair);
    void ReturnTexts();  // the lent pair copies its texts in
    void TakeBack();     // and is lent nothing more
    friend struct GroupPair;

    bool Refill();
    bool Fill();
    std::string_view ReadLongLine();
    std::string_view ReadLineAnyEnd();
    [[noreturn]] void FailPastEnd() const;
    [[noreturn]] void FailLongLine();

    std::unique_ptr<ByteSource> source_;
    std::size_t capacity_;            // bytes read at a time, at most kBufferSize
    std::unique_ptr<char[]> buffer_;  // capacity_ and kRoom behind it
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t block_ = 0;
    std::uint64_t crMask_ = 0;
    bool sourceDone_ = false;
    bool skipLf_ = false;  // the last line ended with the buffer's last byte, a CR
    bool bufferHoldsTab_ = false;
    bool bufferHoldsComma_ = false;
    bool lineMayHoldTab_ = false;
    bool lineMayHoldComma_ = false;
    bool lineInBuffer_ = false;
    bool anyEnd_ = false;  // LineEnds::Any
    std::string long_;     // a line that crosses the end of the buffer
    std::int64_t line_ = 0;
    GroupPair* lent_ = nullptr;
};

}  // namespace orvalia
