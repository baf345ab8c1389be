#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dxf/byte_source.h"

namespace orvalia {

// Sequential line reading over a ByteSource, the "file number 1" of every pass. A line ends at
// a CR or at a CR LF pair, neither of which belongs to it; a lone LF is an ordinary character.
// It reads through one large buffer (smaller for a source known to be small): memory does not
// grow with the file, only with its longest line.
class GroupReader {
  public:
    explicit GroupReader(std::unique_ptr<ByteSource> source);

    // True when no further character can be read.
    bool AtEnd();

    // Reads one line. The view stays valid until the next call of ReadLine or AtEnd.
    // Reading when AtEnd() is true is a Failure.
    std::string_view ReadLine();

    // Number of the line that the last ReadLine returned (1-based).
    std::int64_t LineNumber() const { return line_; }

  private:
    bool Fill();

    std::unique_ptr<ByteSource> source_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool sourceDone_ = false;
    bool skipLf_ = false;  // the last line ended with a CR that may be followed by an LF
    std::string long_;     // a line that crosses the end of the buffer
    std::int64_t line_ = 0;
};

}  // namespace orvalia
