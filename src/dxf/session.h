#pragma once

#include <memory>
#include <string>

#include "dxf/byte_source.h"
#include "dxf/main_state.h"
#include "dxf/window.h"

namespace orvalia {

class Canvas;
class IsoSink;

// How a command opens its files: the drawing it reads and the program it writes. The disk is
// the usual answer; tests and the fuzzer keep both in memory.
class Files {
  public:
    virtual ~Files() = default;
    virtual std::unique_ptr<ByteSource> OpenInput(const std::string& path) = 0;
    virtual std::unique_ptr<IsoSink> CreateOutput(const std::string& path) = 0;
};

// Everything a command works on.
struct Session {
    Main& state;
    Window& window;
    Canvas& canvas;
    Files& files;
};

}  // namespace orvalia
