#pragma once

#include <string>

namespace orvalia {

// Named temporary files that a signal must not leave behind. A slot holds one path; the
// handlers installed by CleanUpOnSignals remove every registered file before the signal ends
// the process as it would have without them.
int RegisterTemporary(const std::string& path);  // the slot, or -1 when all are taken
void ForgetTemporary(int slot);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the registered temporaries, then end the process
// with the same signal. SIGPIPE and SIGXFSZ are ignored, so that writing to a closed pipe or
// beyond the file size limit is an error of the write (EPIPE, EFBIG) that the writer reports.
void CleanUpOnSignals();

}  // namespace orvalia
