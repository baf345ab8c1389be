#pragma once

#include <cstddef>

namespace orvalia {

// The longest line the readers take. No real drawing has a line of even a megabyte; without a
// cap a file without line ends (a binary file, /dev/zero) would take memory without end.
inline constexpr std::size_t kLongestLine = std::size_t{16} << 20;
inline constexpr const char* kLongestLineText = "16 MiB";

// The most that is read into memory from an input that is not a regular file (a pipe,
// standard input, a device), which every command of the drawing then reads again.
inline constexpr std::size_t kLargestStreamedInput = std::size_t{128} << 20;
inline constexpr const char* kLargestStreamedInputText = "128 MiB";

}  // namespace orvalia
