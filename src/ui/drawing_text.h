#pragma once

#include <QString>
#include <string_view>

namespace orvalia {

// The core's texts are 8-bit: layer names and texts of a drawing, paths, messages. They are
// shown as UTF-8 where they read as such and as Latin-1 otherwise, so no byte is lost.
QString DrawingText(std::string_view text);

}  // namespace orvalia
