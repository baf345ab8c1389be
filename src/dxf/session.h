#pragma once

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
};

}  // namespace orvalia
