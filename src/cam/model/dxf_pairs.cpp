#include "cam/model/dxf_pairs.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/failure.h"

namespace orvalia::cam {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    // Most values have no blank around them.
    if (!text.empty() && !IsBlank(text.front()) && !IsBlank(text.back())) return text;
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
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

// The exact powers of ten a double holds.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal ("-123.456789": digits, at most one point, no exponent) whose digits make an
// integer m of at most 2^53 and whose fraction has k <= 22 digits is m / 10^k: both are exact
// doubles and the division rounds once, so the result is the correctly rounded value that
// from_chars gives too, for a fraction of its cost. Anything else is left to from_chars.
bool PlainDecimal(std::string_view text, double* value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    p += negative;
    auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    // Up to 19 digits, leading zeros too, never overflow; more go to from_chars.
    std::uint64_t digits = 0;
    const char* const integer = p;
    while (p != end && isDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    const auto integerCount = static_cast<int>(p - integer);
    int fraction = 0;
    if (p != end && *p == '.') {
        const char* const first = ++p;
        while (p != end && isDigit(*p))
            digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
        fraction = static_cast<int>(p - first);
        if (fraction == 0) return false;  // "5." is left to from_chars
    }
    constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 53;
    if (p != end || integerCount + fraction == 0 || integerCount + fraction > 19 || fraction > 22 ||
        digits > kExactIntegers)
        return false;
    const double magnitude = static_cast<double>(digits) / kExactPowersOfTen[fraction];
    *value = negative ? -magnitude : magnitude;
    return true;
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
    if (PlainDecimal(number, &value)) return value;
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

void PairStream::ReadOtherCode(std::string_view codeLine, int* value) const {
    const std::string_view code = TrimBlanks(codeLine);
    bool whole = !code.empty() && code.size() <= 9;
    *value = 0;
    for (std::size_t i = 0; whole && i < code.size(); ++i) {
        const char c = code[i];
        whole = c >= '0' && c <= '9';
        *value = *value * 10 + (c - '0');
    }
    if (whole) return;
    const auto result = std::from_chars(code.data(), code.data() + code.size(), *value);
    if (code.empty() || result.ec != std::errc() || result.ptr != code.data() + code.size()) {
        throw Failure("group code \"" + Printable(codeLine) + "\" at line " +
                      std::to_string(line_) + " is not a number");
    }
}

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
    // Nearly every code is one to four plain digits, right-aligned by blanks: read in one go.
    int value = 0;
    const char* p = codeLine.data();
    const char* const end = p + codeLine.size();
    while (p != end && *p == ' ') ++p;
    const char* const digits = p;
    while (p != end && *p >= '0' && *p <= '9' && p - digits < 9) value = value * 10 + (*p++ - '0');
    if (p == digits || p != end) ReadOtherCode(codeLine, &value);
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
