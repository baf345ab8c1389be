#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvalia {

// Where the reader takes its bytes from: a file on disk, or memory in tests and the fuzzer.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; 0 means the end. An I/O error is a Failure.
    virtual std::size_t Read(char* into, std::size_t size) = 0;
    // How many bytes there are to read, when that is known beforehand (a file's size, the bytes
    // in memory). The reader sizes its buffer by it, so that a small drawing does not cost a
    // whole buffer on every pass. Only a hint: reading goes on to the real end.
    virtual std::optional<std::size_t> SizeHint() const { return std::nullopt; }
};

// Opens a file for reading; a file that cannot be opened is a Failure naming it.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

// Standard input, read from a descriptor of its own (the caller's stays open).
std::unique_ptr<ByteSource> StandardInputSource();

// Bytes held by the caller, who keeps them alive while the source is read.
std::unique_ptr<ByteSource> MemorySource(std::string_view bytes);

}  // namespace orvalia
