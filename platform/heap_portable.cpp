// Elsewhere (Windows, other C libraries, the page): the allocator's own
// choices.
#include "heap.h"

bool KeepBlocksInTheHeap()
{
    return false;
}
