#include "cam/model/dxf_pairs.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The value of k <= 8 digits at p, 8 bytes readable: each byte's digit, the first one the most
// significant, combined in pairs, fours and the eight with three multiplications.
std::uint64_t EightDigits(const char* p, int k) {
    if (k == 0) return 0;
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    // The characters beyond k shifted out, zeros for the leading digits shifted in.
    word = (word - 0x3030303030303030ull) << (8 * (8 - k));
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFull;    // 2 digits in every 16 bits
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFull;  // 4 in every 32
    return (word & 0xFFFF) * 10000 + (word >> 32);
}

// k <= 16 digits at p.
std::uint64_t SixteenDigits(const char* p, int k) {
    if (k <= 8) return EightDigits(p, k);
    return EightDigits(p, k - 8) * 100'000'000 + EightDigits(p + k - 8, 8);
}

constexpr auto kPowersOfTen = [] {
    std::array<std::uint64_t, 17> powers{1};
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
}();

}  // namespace

bool ReadShortDecimal(std::string_view text, double* value) {
#if defined(__SSE2__)
    const char* p = text.data();
    const bool negative = !text.empty() && *p == '-';
    p += negative;
    const std::size_t n = text.size() - negative;
    if (n == 0 || n > 16) return false;
    // Which of the 16 characters are digits and which a point; the ones beyond n do not count.
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
    const unsigned within = (1u << n) - 1;
    const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(
                                _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit))) &
                            within;
    const unsigned points =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, _mm_set1_epi8('.')))) &
        within;
    // One point at most, with a digit after it ("5." is left to from_chars), digits elsewhere.
    if ((digits | points) != within || (points & (points - 1)) != 0 || (points >> (n - 1)) != 0)
        return false;
    const int integer = points ? std::countr_zero(points) : static_cast<int>(n);
    const int fraction = points ? static_cast<int>(n) - integer - 1 : 0;
    // As PlainDecimal: m / 10^k with both exact, rounded once.
    const char* const after = p + integer + 1;
    const std::uint64_t m =
        integer <= 8 && fraction <= 8  // the usual case, a word each
            ? EightDigits(p, integer) * kPowersOfTen[fraction] + EightDigits(after, fraction)
            : SixteenDigits(p, integer) * kPowersOfTen[fraction] + SixteenDigits(after, fraction);
    constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 53;
    if (m > kExactIntegers) return false;
    const double magnitude = static_cast<double>(m) / kExactPowersOfTen[fraction];
    *value = negative ? -magnitude : magnitude;
    return true;
#else
    (void)text;
    (void)value;
    return false;
#endif
}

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
    // Nearly every code is one to four plain digits, right-aligned by blanks (or, as most
    // writers of LF files put them, one to three without): read in one go.
    int value = 0;
    const std::size_t n = codeLine.size();
    const auto digit = [&](std::size_t i) {
        return i < n ? static_cast<unsigned>(static_cast<unsigned char>(codeLine[i]) - '0') : 0u;
    };
    const unsigned d0 = digit(0), d1 = digit(1), d2 = digit(2);
    if (n - 1 < 3 && (d0 < 10) & (d1 < 10) & (d2 < 10)) {
        value = static_cast<int>(n == 1 ? d0 : n == 2 ? d0 * 10 + d1 : d0 * 100 + d1 * 10 + d2);
    } else {
        const char* p = codeLine.data();
        const char* const end = p + n;
        while (p != end && *p == ' ') ++p;
        const char* const digits = p;
        while (p != end && *p >= '0' && *p <= '9' && p - digits < 9)
            value = value * 10 + (*p++ - '0');
        if (p == digits || p != end) ReadOtherCode(codeLine, &value);
    }
    code_ = value;
    if (reader_.AtEnd()) {
        throw Failure("group code " + std::to_string(value) + " at line " + std::to_string(line_) +
                      " has no value: the file ends there");
    }
    const std::string_view valueLine = reader_.ReadLine();
    // Most values have no blank around them: the test inline, the trim only when needed.
    value_ = !valueLine.empty() && !IsBlank(valueLine.front()) && !IsBlank(valueLine.back())
                 ? valueLine
                 : TrimBlanks(valueLine);
    valueMayHoldComma_ = reader_.LineMayHoldComma();
    valueInBuffer_ = reader_.LineInBuffer();
    return true;
}

}  // namespace orvalia::cam
