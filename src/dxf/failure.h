#pragma once

#include <stdexcept>
#include <string>

namespace orvalia {

// The one error type of the core. Its message is meant for the user: it says what went wrong
// and, where the input is at fault, at which line of the file.
class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace orvalia
