#include "platform/files.h"

namespace orvalia {

std::unique_ptr<ByteSource> DiskFiles::OpenInput(const std::string& path) {
    return OpenFileSource(path);
}

std::unique_ptr<ProgramSink> DiskFiles::CreateOutput(const std::string& path) {
    return CreateProgramFileSink(path);
}

}  // namespace orvalia
