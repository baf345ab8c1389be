#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvalia {

// The one error type of the core. Its message is meant for the user: it says what went wrong
// and, where the input is at fault, at which line of the file, which it also keeps as a number.
class Failure : public std::runtime_error {
  public:
    // What failed: the drawing's content, or the files and the machine around it (a disk that
    // is full, a file that cannot be read), which no line of the drawing explains.
    enum class Cause { Drawing, System };

    explicit Failure(const std::string& message, Cause cause = Cause::Drawing)
        : std::runtime_error(message), cause_(cause) {}
    // The drawing's content at `line` (1-based) of the file, which the message names.
    Failure(const std::string& message, std::int64_t line)
        : std::runtime_error(message), line_(line) {}

    std::optional<std::int64_t> Line() const { return line_; }
    Cause WhatFailed() const { return cause_; }

  private:
    std::optional<std::int64_t> line_;
    Cause cause_ = Cause::Drawing;
};

// Text of the drawing as it may be shown on a terminal, in a tooltip or in a line of the canvas
// log: every control byte escaped (\n, \r, \t, else \xNN) and a backslash doubled, so that
// the text cannot move the cursor, send the terminal a command or start a line of its own, and
// the escaping reads back unambiguously. With `quotes`, a double quote is \x22 too.
inline void AppendShown(std::string& shown, std::string_view text, bool quotes = false) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f && c != '\\' && !(quotes && c == '"')) {
            shown += ch;
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        }
    }
}

inline std::string Shown(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    AppendShown(shown, text);
    return shown;
}

// Text from the input as a message quotes it: at most `limit` bytes, shown as above with its
// double quotes escaped too, so that a NUL cannot cut the message short (what() ends at the
// first NUL), a CR or LF cannot break its line and the quotes around it stay the only ones.
inline std::string Printable(std::string_view text, std::size_t limit = 40) {
    std::string shown;
    AppendShown(shown, text.substr(0, limit), true);
    if (text.size() > limit) shown += "...";
    return shown;
}

}  // namespace orvalia
