#include "platform/files.h"

#include <algorithm>
#include <cstdint>

#include "platform/failure.h"
#include "platform/limits.h"

namespace orvalia {

namespace {

// Reads all of a source that is not a file, within the bounds that keep memory flat on an
// endless input. Lines are counted as the exact road counts them (CR, or CR LF); a line's
// length as any reader would take it, up to a CR or an LF.
std::string ReadWhole(ByteSource& source, const std::string& path) {
    constexpr std::size_t kPiece = 1 << 20;
    std::string bytes;
    std::size_t lineStart = 0;  // where the line being read began
    std::int64_t line = 1;
    for (;;) {
        if (bytes.size() + kPiece > bytes.capacity()) {
            bytes.reserve(std::min(kLargestStreamedInput + kPiece,
                                   std::max(bytes.capacity() * 2, 4 * kPiece)));
        }
        const std::size_t from = bytes.size();
        bytes.resize(from + kPiece);
        const std::size_t got = source.Read(bytes.data() + from, kPiece);
        bytes.resize(from + got);
        for (std::size_t i = from; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r' || c == '\n') {
                line += c == '\r';
                lineStart = i + 1;
            }
        }
        if (bytes.size() - lineStart > kLongestLine) {
            throw Failure("line " + std::to_string(line) + " is longer than " + kLongestLineText +
                              ", more than any drawing's line",
                          line);
        }
        if (got == 0) return bytes;
        if (bytes.size() > kLargestStreamedInput) {
            throw Failure("\"" + Printable(path, 4096) + "\" is larger than " +
                              kLargestStreamedInputText +
                              ", the most read from a pipe or a device: save it to a file",
                          Failure::Cause::System);
        }
    }
}

}  // namespace

std::unique_ptr<ByteSource> DiskFiles::OpenInput(const std::string& path) {
    if (held_ && heldPath_ == path) return MemorySource(*held_);
    std::unique_ptr<ByteSource> source = path == "-" ? StandardInputSource() : OpenFileSource(path);
    // A regular file reads again for every command; standard input, even from a file, not.
    if (path != "-" && source->SizeHint()) return source;
    held_ = std::make_unique<std::string>(ReadWhole(*source, path));
    heldPath_ = path;
    return MemorySource(*held_);
}

std::unique_ptr<ProgramSink> DiskFiles::CreateOutput(const std::string& path) {
    return CreateProgramFileSink(path);
}

}  // namespace orvalia
