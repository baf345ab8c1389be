#pragma once

#include <cstdint>

#include "dxf/main_state.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/window.h"

namespace orvalia {

// Everything a command works on.
struct Session {
    Main& state;
    Window& window;
    Canvas& canvas;
    Files& files;
    std::int64_t entities = 0;  // the entities the last entity pass handed to its handlers
};

}  // namespace orvalia
