#pragma once

#include <QString>

namespace orvalia {

// The Help menu's About text: the program, its version, and the libraries it is built on
// with their licences.
QString AboutText();

}  // namespace orvalia
