#include "cam/model/dxf_pairs.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/failure.h"

namespace orvalia::cam {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    return text.substr(first, last - first);
}

[[noreturn]] void FailNumber(std::string_view text, std::int64_t line) {
    throw Failure("the value \"" + Printable(text) + "\" at line " + std::to_string(line) +
                  " is not a number");
}

// from_chars reads "nan", "inf" and hexadecimal floats, none of which a DXF number is: the text
// must start with a sign, a digit or a point.
bool StartsLikeNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.');
}

}  // namespace

double ParseReal(std::string_view text, std::int64_t line, bool mayHoldComma) {
    std::string_view number = TrimBlanks(text);
    if (!number.empty() && number[0] == '+') number.remove_prefix(1);  // from_chars has no '+'
    if (!StartsLikeNumber(number)) FailNumber(text, line);
    char copy[64];
    const std::size_t comma = mayHoldComma ? number.find(',') : std::string_view::npos;
    if (comma != std::string_view::npos) {
        // One decimal comma, in a number that has no point.
        if (number.size() >= sizeof copy || number.find(',', comma + 1) != std::string_view::npos ||
            number.find('.') != std::string_view::npos)
            FailNumber(text, line);
        number.copy(copy, number.size());
        copy[comma] = '.';
        number = std::string_view(copy, number.size());
    }
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        throw Failure("the value \"" + Printable(text) + "\" at line " + std::to_string(line) +
                      " is beyond the range of numbers");
    }
    if (result.ec != std::errc() || result.ptr != number.data() + number.size() ||
        !std::isfinite(value))
        FailNumber(text, line);
    return value;
}

std::int64_t ParseInteger(std::string_view text, std::int64_t line) {
    std::string_view number = TrimBlanks(text);
    if (!number.empty() && number[0] == '+') number.remove_prefix(1);
    std::int64_t value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc() && result.ptr == number.data() + number.size()) return value;
    // Some writers put a whole number as "1.0": accepted when it is whole.
    const double real = ParseReal(text, line);
    if (std::floor(real) != real || std::fabs(real) > 9.0e15) {
        throw Failure("the value \"" + Printable(text) + "\" at line " + std::to_string(line) +
                      " is not a whole number");
    }
    return static_cast<std::int64_t>(real);
}

PairStream::PairStream(std::unique_ptr<ByteSource> source)
    : reader_(std::move(source), GroupReader::LineEnds::Any) {}

bool PairStream::Next() {
    if (reader_.AtEnd()) return false;
    std::string_view codeLine = reader_.ReadLine();
    line_ = reader_.LineNumber();
    if (first_) {
        first_ = false;
        // A binary DXF starts with this sentinel; a DWG with its version, "AC1015" and the like.
        if (codeLine.starts_with("AutoCAD Binary DXF"))
            throw Failure("this is a binary DXF file; only ASCII DXF can be read");
        if (codeLine.size() >= 6 && codeLine.starts_with("AC1") &&
            codeLine.substr(3, 3).find_first_not_of("0123456789") == std::string_view::npos)
            throw Failure("this is a DWG drawing, not DXF; export it as ASCII DXF");
        // A UTF-8 byte order mark before the first code.
        if (codeLine.starts_with("\xEF\xBB\xBF")) codeLine.remove_prefix(3);
    }
    const std::string_view code = TrimBlanks(codeLine);
    // Nearly every code is one to four plain digits.
    int value = 0;
    bool whole = !code.empty() && code.size() <= 9;
    for (std::size_t i = 0; whole && i < code.size(); ++i) {
        const char c = code[i];
        whole = c >= '0' && c <= '9';
        value = value * 10 + (c - '0');
    }
    if (!whole) {
        const auto result = std::from_chars(code.data(), code.data() + code.size(), value);
        if (code.empty() || result.ec != std::errc() || result.ptr != code.data() + code.size()) {
            throw Failure("group code \"" + Printable(codeLine) + "\" at line " +
                          std::to_string(line_) + " is not a number");
        }
    }
    code_ = value;
    if (reader_.AtEnd()) {
        throw Failure("group code " + std::to_string(value) + " at line " + std::to_string(line_) +
                      " has no value: the file ends there");
    }
    value_ = TrimBlanks(reader_.ReadLine());
    valueMayHoldComma_ = reader_.LineMayHoldComma();
    return true;
}

}  // namespace orvalia::cam
