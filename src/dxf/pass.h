#pragma once

#include <cstdint>

#include "dxf/group_reader.h"
#include "dxf/main_state.h"
#include "platform/canvas.h"
#include "platform/program_sink.h"
#include "platform/window.h"

namespace orvalia {

// What one pass works on: the module state, the window, the canvas, the input ("file number
// 1") and, for the ISO pass, the program being written ("file number 2").
struct Pass {
    Main& state;
    Window& window;
    Canvas& canvas;
    GroupReader& input;
    ProgramSink* output = nullptr;
    std::int64_t entities = 0;  // handed to a handler so far, for the window's status
};

}  // namespace orvalia
