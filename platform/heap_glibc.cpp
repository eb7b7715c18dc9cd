// The GNU C library: blocks up to 4 MiB from the heap, and the heap's top
// given back only from 64 MiB free. Above these the allocator maps and
// unmaps as it does by default.
#include "heap.h"

#include <malloc.h>

bool KeepBlocksInTheHeap()
{
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // Each is refused where the library cannot go so far: the default
    // then stays.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    return mapped && trimmed;
#else
    return false;
#endif
}
