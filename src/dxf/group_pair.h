#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace orvalia {

class GroupReader;

// The text of a code or a value line. Every pass reads two of them for every pair of the
// drawing, so the reader lends them: the text stays in the reader's buffer, and the reader
// hands it over (copies it in) before it overwrites that part of the buffer or goes. A text of
// its own is kept inside the object when short (nearly all), in a std::string otherwise. It
// reads like a std::string_view and compares with any text; copies always hold their own.
class PairText {
  public:
    // Texts up to this length live inside.
    static constexpr std::size_t kInline = 32;

    PairText() = default;
    PairText(const PairText& other) : mayHoldComma_(other.mayHoldComma_) { Assign(other); }
    ~PairText() = default;
    PairText& operator=(const PairText& other) {
        Assign(other);
        mayHoldComma_ = other.mayHoldComma_;
        return *this;
    }
    PairText& operator=(std::string_view text) {
        Assign(text);
        mayHoldComma_ = true;
        return *this;
    }

    // Refers to `text` in the reader's buffer, which has at least 16 readable bytes from its
    // start; `mayHoldComma` false: the text holds no comma. Only the reader lends (see Own).
    void Borrow(char* text, std::size_t size, bool mayHoldComma) {
        data_ = text;
        size_ = size;
        borrowed_ = true;
        mayHoldComma_ = mayHoldComma;
    }
    // Copies a lent text in; the reader calls it before the text's bytes change.
    void Own() {
        if (borrowed_) Assign({data_, size_});
    }

    const char* data() const { return data_; }
    char* data() { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        data_ = inline_;
        size_ = 0;
        borrowed_ = false;
        mayHoldComma_ = false;
    }
    char operator[](std::size_t i) const { return data()[i]; }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size_; }

    operator std::string_view() const { return {data(), size_}; }
    std::string str() const { return std::string(data(), size_); }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const {
        return std::string(std::string_view(*this).substr(pos, n));
    }

    // False when the text certainly holds no comma, which spares NormaliseDecimalComma a
    // search.
    bool MayHoldComma() const { return mayHoldComma_; }

    friend bool operator==(const PairText& a, std::string_view b) {
        return std::string_view(a) == b;
    }
    // Texts of up to 16 characters compare as two words each, without a call: both the
    // inside storage and a lent text have 16 bytes to read.
    friend bool operator==(const PairText& a, const PairText& b) {
        if (a.size_ != b.size_) return false;
        if constexpr (std::endian::native == std::endian::little) {
            if (a.size_ <= 16) {
                std::uint64_t a0, a1, b0, b1;
                std::memcpy(&a0, a.data_, 8);
                std::memcpy(&a1, a.data_ + 8, 8);
                std::memcpy(&b0, b.data_, 8);
                std::memcpy(&b1, b.data_ + 8, 8);
                const std::size_t n = a.size_;
                const std::uint64_t mask0 = n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
                const std::uint64_t mask1 = n >= 16  ? ~0ull
                                            : n <= 8 ? 0
                                                     : (1ull << (8 * (n - 8))) - 1;
                return (((a0 ^ b0) & mask0) | ((a1 ^ b1) & mask1)) == 0;
            }
        }
        return std::string_view(a) == std::string_view(b);
    }
    friend std::string operator+(const PairText& a, std::string_view b) {
        return a.str().append(b);
    }
    friend std::string operator+(std::string a, const PairText& b) {
        return a.append(b.data(), b.size());
    }
    friend std::string operator+(const char* a, const PairText& b) {
        return std::string(a).append(b.data(), b.size());
    }
    friend std::ostream& operator<<(std::ostream& out, const PairText& text);

  private:
    void Assign(std::string_view text) {
        if (text.size() <= kInline) {
            std::memmove(inline_, text.data(), text.size());
            data_ = inline_;
        } else {
            long_.assign(text.data(), text.size());
            data_ = long_.data();
        }
        size_ = text.size();
        borrowed_ = false;
    }

    char inline_[kInline] = {};
    char* data_ = inline_;  // inline_, long_ or, lent, the reader's buffer
    std::size_t size_ = 0;
    bool borrowed_ = false;
    bool mayHoldComma_ = false;
    std::string long_;
};

// One DXF group: the code line and the value line, tabs turned into spaces and trimmed.
// The code stays text; its numeric reading is worked out once when the pair is read, so that
// the many comparisons a handler makes do not convert it again.
struct GroupPair {
    PairText code;
    PairText value;

    // Filled by the reader from `code`.
    bool codeIsNumber = false;
    double codeNumber = 0;
    int codeValue = 0;  // what GroupCode returns for a code that is a number
    // Line of the file the code line came from (1-based), for messages.
    std::int64_t line = 0;

    GroupPair() = default;
    // A copy holds its own texts and is lent nothing.
    GroupPair(const GroupPair& other);
    GroupPair& operator=(const GroupPair& other);
    ~GroupPair();

  private:
    friend class GroupReader;
    GroupReader* lender_ = nullptr;  // the reader whose buffer the texts may refer to
};

// Works out codeIsNumber, codeNumber and codeValue from pair.code.
void ParseGroupCode(GroupPair& pair);

// A code that is not a number cannot be compared: the Failure of GroupCode.
[[noreturn]] void FailGroupCode(const GroupPair& pair);

// The code as an integer for comparison with the handlers' code tables. A code that is not a
// number cannot be compared: that is a Failure naming the line. A number that is not a whole
// number (or lies outside int) equals no code and is returned as kNoGroupCode.
inline int GroupCode(const GroupPair& pair) {
    if (!pair.codeIsNumber) FailGroupCode(pair);
    return pair.codeValue;
}
inline constexpr int kNoGroupCode = -2147483647 - 1;

// Decimal-comma normalisation: every "," becomes ".".
void NormaliseDecimalComma(std::string& text);
void NormaliseDecimalComma(char* text, std::size_t size);
inline void NormaliseDecimalComma(PairText& text) {
    if (text.MayHoldComma()) NormaliseDecimalComma(text.data(), text.size());
}

}  // namespace orvalia
