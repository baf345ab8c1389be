#pragma once

#include <string>
#include <string_view>

#include "dxf/analysis.h"
#include "dxf/session.h"

namespace orvalia {

// How LabelMessage begins when a pass failed.
inline constexpr std::string_view kPassFailurePrefix = "file error: ";

// Runs one pass. A pass that fails has closed its files by then; its button returns to the
// default colour and LabelMessage says what went wrong ("file error: ..."); a later pass that
// succeeds takes that text away again. Returns the failure's message, empty on success.
std::string RunPass(Session& session, Button button, void (*pass)(Session&));

// The Open command once the user has chosen `path`: resets the view, analyses the drawing and
// sets the buttons and the status text. On a failure LabelMessage shows "file error" and the
// message is returned; empty on success.
std::string OpenDrawing(Session& session, const std::string& path, Findings* findings = nullptr);

}  // namespace orvalia
