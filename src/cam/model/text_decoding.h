#pragma once

#include <string>
#include <string_view>

namespace orvalia::cam {

// A text of the drawing as UTF-8: kept as it is when it is valid UTF-8 (what R2007 and later
// write), else read in the drawing's $DWGCODEPAGE ("ANSI_1252" and the like; the Windows
// code pages 1250 to 1258 are read as 1252 where they differ from it, the rest as Latin-1).
// The \U+XXXX escapes of older writers become their characters.
std::string DecodeText(std::string_view bytes, std::string_view codepage);

bool IsValidUtf8(std::string_view bytes);

}  // namespace orvalia::cam
