#include "platform/freed_memory.h"

#include <cstdlib>  // the C library's own macros (__GLIBC__) come with its headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvalia {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace orvalia
