// Memory for the pixel store from the operating system, in large pages
// where it offers them.
#ifndef BMP332_PLATFORM_STORE_MEMORY_H
#define BMP332_PLATFORM_STORE_MEMORY_H

#include "memory_block.h"

// On Linux, large stores are mapped and the kernel is asked to back them
// with transparent huge pages: a large picture then takes one page fault
// for every 2 MiB instead of every 4 KiB, and faulting pages in is a large
// part of a conversion that does little else with each byte. Elsewhere,
// and for small stores, the C library's allocator.
StoreAllocator PlatformStoreAllocator();

#endif
