// The pixel store's memory elsewhere: the C library's allocator.
#include "store_memory.h"

StoreAllocator PlatformStoreAllocator()
{
    return StoreAllocator::Standard();
}
