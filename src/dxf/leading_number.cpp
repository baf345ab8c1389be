#include "dxf/leading_number.h"

#include <charconv>
#include <string>

#include "platform/failure.h"

namespace orvalia {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Copies the characters of the leading number into `out`, spaces left out. Returns false when
// the text does not begin with a number.
bool ScanNumber(std::string_view text, std::string& out) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto skipSpaces = [&](std::size_t& at) {
        while (at < n && text[at] == ' ') ++at;
    };
    out.clear();
    skipSpaces(i);
    if (i < n && (text[i] == '+' || text[i] == '-')) out.push_back(text[i++]);
    bool digits = false;
    bool point = false;
    for (;;) {
        skipSpaces(i);
        if (i < n && IsDigit(text[i])) {
            digits = true;
        } else if (i < n && text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        out.push_back(text[i++]);
    }
    if (!digits) return false;

    // An exponent counts only when a digit follows its letter and optional sign.
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t k = i + 1;
        skipSpaces(k);
        char sign = 0;
        if (k < n && (text[k] == '+' || text[k] == '-')) sign = text[k++];
        skipSpaces(k);
        if (k < n && IsDigit(text[k])) {
            out.push_back('e');
            if (sign) out.push_back(sign);
            for (;;) {
                skipSpaces(k);
                if (k >= n || !IsDigit(text[k])) break;
                out.push_back(text[k++]);
            }
        }
    }
    return true;
}

// from_chars reports overflow and underflow alike; the decimal exponent of the first
// significant digit tells them apart.
bool IsOverflow(std::string_view number) {
    std::size_t i = 0;
    long long intDigits = 0;       // digits before the point
    long long fractionDigits = 0;  // digits after it
    long long firstAt = -1;        // index of the first significant digit in its part
    bool firstInFraction = false;
    bool fraction = false;
    for (; i < number.size() && number[i] != 'e'; ++i) {
        const char c = number[i];
        if (c == '.') {
            fraction = true;
            continue;
        }
        long long& count = fraction ? fractionDigits : intDigits;
        if (firstAt < 0 && c != '0') {
            firstAt = count;
            firstInFraction = fraction;
        }
        ++count;
    }
    if (firstAt < 0) return false;
    long long exponent = 0;
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            negative = number[i] == '-';
            ++i;
        }
        for (; i < number.size(); ++i) {
            if (exponent < 1000000000) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    const long long lead = firstInFraction ? -(firstAt + 1) : intDigits - 1 - firstAt;
    return lead + exponent > 0;
}

}  // namespace

double ScanLeadingNumber(std::string_view text) {
    thread_local std::string number;
    if (!ScanNumber(text, number)) return 0;

    std::string_view digits = number;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (IsOverflow(digits)) {
            throw Failure("the number \"" + Printable(text) + "\" is too large");
        }
        value = 0;
    } else if (ec != std::errc()) {
        return 0;  // a lone "." has digits == false above; nothing else gets here
    }
    (void)end;  // a trailing "." is taken by from_chars or left over; either way the value stands
    return negative ? -value : value;
}

}  // namespace orvalia
