// Memory for the pixel store from the operating system, in large pages
// where it offers them.
#ifndef BMP332_DRIVER_STORE_MEMORY_H
#define BMP332_DRIVER_STORE_MEMORY_H

#include "bitmap/bitmap.h"

// On Linux, large stores are mapped and the kernel is asked to back them
// with transparent huge pages: a 4096 x 4096 picture then costs 32 page
// faults instead of 16384, which is a fifth of the whole conversion's time.
// Elsewhere, and for small stores, the C library's allocator.
StoreAllocator LargePageStoreAllocator();

#endif
