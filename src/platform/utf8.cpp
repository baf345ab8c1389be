/*
 * Checks bytes for well-formed UTF-8 and turns drawing text into UTF-8. IsUtf8 decides between a
 * plain copy and the byte-by-byte conversion; an empty text passes and is copied.
 */
#include "platform/utf8.h"

namespace orvalia {

bool IsUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        char32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07;
        } else {
            return false;  // a continuation byte, or a lead byte of an overlong or huge form
        }
        // Rejects a sequence cut off by the end, and keeps p[i] below inside the text.
        if (end - p < length) return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
            code = code << 6 | (p[i] & 0x3F);
        }
        // Two-byte forms need no test here, because a lead byte from C2 up already gives at least
        // 0x80.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        p += length;
    }
    return true;
}

std::string DrawingTextToUtf8(std::string_view text) {
    // U+FFFD, which the preview takes for a sign of bytes that were not UTF-8.
    if (IsUtf8(text) && text.find("\xEF\xBF\xBD") == std::string_view::npos) {
        return std::string(text);
    }
    std::string utf8;
    utf8.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            utf8 += ch;
        } else {
            // E9 becomes C3 A9: the top two bits go into the lead byte, the low six into the
            // continuation.
            utf8 += static_cast<char>(0xC0 | c >> 6);
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

}  // namespace orvalia
