#pragma once

namespace orvalia {

// Hands the pages of the heap's free chunks back to the system (where the C library can), so
// that a process which has just dropped a large job's data holds no more memory than it uses:
// the window stays small between jobs, and the batch command's exit has fewer pages to
// release. Safe on any thread; a no-op where the C library offers no such call.
void ReturnFreedMemory();

}  // namespace orvalia
