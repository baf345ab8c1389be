/*
 * Converts a drawing's text bytes to UTF-8 in a single pass, keeping no state between calls. The
 * text is first judged as a whole, which settles whether its high bytes are copied or converted
 * one at a time. At each position an escape is tried before the byte itself, under either reading.
 */
#include "cam/model/text_decoding.h"

#include <cstdint>

namespace orvalia::cam {

namespace {

// The lead byte carries the top bits and each further byte six more: 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Windows-1252 from 0x80 to 0x9F (0 where it has no character: those stay Latin-1 controls).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "\U+00E9" at `i`: the character, or -1.
long UnicodeEscape(std::string_view text, std::size_t i) {
    // The length test comes first, so that the seven characters of an escape can be read without
    // passing the end.
    if (i + 7 > text.size() || text[i] != '\\' || (text[i + 1] != 'U' && text[i + 1] != 'u') ||
        text[i + 2] != '+')
        return -1;
    long c = 0;
    for (std::size_t k = i + 3; k < i + 7; ++k) {
        const int d = HexDigit(text[k]);
        if (d < 0) return -1;
        c = c * 16 + d;
    }
    return c;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte's top bits give the number of bytes to follow; 0 marks a stray
        // continuation byte or an impossible lead.
        const std::size_t n = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
        // `i + n` is the sequence's last byte, so a sequence cut off by the end fails here.
        if (n == 0 || i + n >= bytes.size()) return false;
        char32_t cp = n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t >> 6) != 2) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

std::string DecodeText(std::string_view bytes, std::string_view codepage) {
    bool plain = true;
    for (const char c : bytes) {
        // A backslash may begin an escape, so even pure ASCII holding one takes the long way.
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(bytes);
    // One malformed sequence anywhere makes every high byte of the text be read singly.
    const bool utf8 = IsValidUtf8(bytes);
    const bool windows = codepage.starts_with("ANSI_125") || codepage.starts_with("ansi_125");
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const long escaped = UnicodeEscape(bytes, i);
        // An escape of 0000 is not taken either: its characters stay in the text as written.
        if (escaped > 0) {
            AppendUtf8(out, static_cast<char32_t>(escaped));
            // Six here and one from the loop step over the escape's seven characters.
            i += 6;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (utf8 || c < 0x80) {
            out += bytes[i];
        } else if (windows && c < 0xA0 && kCp1252High[c - 0x80] != 0) {
            // 0x80 finds 0x20AC in the table and goes out as E2 82 AC.
            AppendUtf8(out, kCp1252High[c - 0x80]);
        } else {
            // Latin-1 bytes equal their code points, so the byte serves as the character.
            AppendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace orvalia::cam
