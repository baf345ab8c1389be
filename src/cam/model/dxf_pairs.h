#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dxf/group_reader.h"
#include "platform/byte_source.h"

namespace orvalia::cam {

// Strict numbers: the whole text is one number, blanks around it allowed, and one decimal
// comma read as a point (some exporters write under a comma locale). NaN, infinities and values
// beyond a double are failures naming `line`, never a silent 0.
// `mayHoldComma` false: the text certainly holds no comma (the reader knows), which spares a
// search.
double ParseReal(std::string_view text, std::int64_t line, bool mayHoldComma = true);
std::int64_t ParseInteger(std::string_view text, std::int64_t line);
// The most common value of a drawing, a plain decimal of at most 16 characters after its sign
// ("-1186.846741": no blank, exponent or comma), read with a few word operations: true and its
// value, the same ParseReal gives; false for anything else, left to ParseReal. Reads 16 bytes
// and more from text.data() on, however short the text: the caller has them.
bool ReadShortDecimal(std::string_view text, double* value);

// The drawing's group pairs in order, read through the shared pair reader with any line end
// (CR LF, LF or CR). The code is read strictly; the value is trimmed of blanks and stays a view
// into the reader's buffer until the next Next(). Binary DXF and DWG files are refused at the
// first line with a message that says what they are.
class PairStream {
  public:
    explicit PairStream(std::unique_ptr<ByteSource> source);

    // Reads the next pair; false at the end of the input. A code line without its value line
    // is a failure naming the line.
    bool Next();

    int Code() const { return code_; }
    std::string_view Value() const { return value_; }
    // Line of the file the code line came from (1-based).
    std::int64_t Line() const { return line_; }

    double Real() const {
        double value;
        if (valueInBuffer_ && ReadShortDecimal(value_, &value)) return value;
        return ParseReal(value_, line_ + 1, valueMayHoldComma_);
    }
    std::int64_t Integer() const { return ParseInteger(value_, line_ + 1); }

  private:
    // A code with tabs or trailing blanks, a sign, or not a number at all.
    void ReadOtherCode(std::string_view codeLine, int* value) const;

    GroupReader reader_;
    int code_ = 0;
    std::string_view value_;
    std::int64_t line_ = 0;
    bool valueMayHoldComma_ = true;
    bool valueInBuffer_ = false;  // with the reader's room behind it
    bool first_ = true;
};

}  // namespace orvalia::cam
