#include "dxf/group_pair.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include "dxf/leading_number.h"
#include "platform/failure.h"

namespace orvalia {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A code is a number when the whole text is one: an optional sign, digits with at most one
// point, and an optional exponent. "nan", "inf" and hexadecimal forms are not numbers here.
bool IsWholeNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    while (i < text.size() && IsDigit(text[i])) ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, digits = true;
    }
    if (!digits) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        bool expDigits = false;
        while (i < text.size() && IsDigit(text[i])) ++i, expDigits = true;
        if (!expDigits) return false;
    }
    return i == text.size();
}

}  // namespace

void ParseGroupCode(GroupPair& pair) {
    const std::string_view code = pair.code;
    // Nearly every code is one to four plain digits.
    if (!code.empty() && code.size() <= 9) {
        int n = 0;
        std::size_t i = 0;
        for (; i < code.size() && IsDigit(code[i]); ++i) n = n * 10 + (code[i] - '0');
        if (i == code.size()) {
            pair.codeIsNumber = true;
            pair.codeNumber = n;
            pair.codeValue = n;
            return;
        }
    }
    pair.codeIsNumber = IsWholeNumber(code);
    pair.codeNumber = 0;
    if (pair.codeIsNumber) {
        try {
            pair.codeNumber = LeadingNumber(code);
        } catch (const Failure&) {
            // Too large for a double: still a number, just one that equals no code.
            pair.codeNumber = HUGE_VAL;
        }
    }
    const double n = pair.codeNumber;
    pair.codeValue = n >= -2147483648.0 && n <= 2147483647.0 && std::floor(n) == n
                         ? static_cast<int>(n)
                         : kNoGroupCode;
}

void FailGroupCode(const GroupPair& pair) {
    throw Failure("group code \"" + Printable(pair.code) + "\" at line " +
                      std::to_string(pair.line) + " is not a number",
                  pair.line);
}

std::ostream& operator<<(std::ostream& out, const PairText& text) {
    return out << std::string_view(text);
}

void NormaliseDecimalComma(char* text, std::size_t size) {
    for (char* p = text; p != text + size; ++p) {
        if (*p == ',') *p = '.';
    }
}

void NormaliseDecimalComma(std::string& text) {
    char* p = text.data();
    char* end = p + text.size();
    while ((p = static_cast<char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p))))) {
        *p++ = '.';
    }
}

}  // namespace orvalia
