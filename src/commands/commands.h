#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "dxf/analysis.h"
#include "dxf/session.h"

namespace orvalia {

// What went wrong, in the user's words: a Failure's own message; running out of memory said
// so rather than by the name of the exception.
std::string FailureReason(const std::exception& failure);

// LabelMessage after a failed pass: the button's caption and the reason, such as "ISO-Code
// failed: cannot write "OUT.ISO": No space left on device". No "file error" where no file is at
// fault; the batch command keeps that word on stderr.
std::string PassFailureStatus(Button button, std::string_view reason);
// Whether LabelMessage shows a failed pass, which a pass that succeeds takes away.
bool ShowsPassFailure(std::string_view status);

// Runs one pass. A pass that fails has closed its files by then; its button returns to the
// default colour and LabelMessage says what went wrong (PassFailureStatus); a later pass that
// succeeds takes that text away again. Returns the failure's reason, empty on success.
std::string RunPass(Session& session, Button button, void (*pass)(Session&));

// The frame of the Open command on either road: before the reading (the file's name, the view
// reset, the buttons disabled, "Analysing DXF file - please wait"), after a failure ("file
// error"; returns the reason) and after success (the status, the buttons enabled).
void BeginOpen(Session& session, const std::string& path);
std::string FailOpen(Window& window, const std::exception& failure);
void EndOpen(Window& window, std::string_view status);

// The Open command once the user has chosen `path`: resets the view, analyses the drawing and
// sets the buttons and the status text. On a failure LabelMessage shows "file error" and the
// message is returned; empty on success.
std::string OpenDrawing(Session& session, const std::string& path, Findings* findings = nullptr);

}  // namespace orvalia
