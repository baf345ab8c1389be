#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvalia {

// The one error type of the core. Its message is meant for the user: it says what went wrong
// and, where the input is at fault, at which line of the file.
class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Text from the input as a message quotes it: at most `limit` bytes; control bytes and quotes
// as \xNN, so that a NUL cannot cut the message short (what() ends at the first NUL), a CR or
// LF cannot break its line and the quotes around it stay the only ones.
inline std::string Printable(std::string_view text, std::size_t limit = 40) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f || c == '"') {
            constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (text.size() > limit) shown += "...";
    return shown;
}

}  // namespace orvalia
