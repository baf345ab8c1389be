#pragma once

#include <string>
#include <string_view>

namespace orvalia {

// Whether `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text);

// A text of the drawing in UTF-8, decoded as the preview decodes it: as UTF-8 when it is
// well-formed and holds no replacement character, else byte by byte as Latin-1.
std::string DrawingTextToUtf8(std::string_view text);

}  // namespace orvalia
