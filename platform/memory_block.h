// A block of memory and the one way it goes back, remembered with it: what
// the system's allocators hand the image's stores.
#ifndef BMP332_PLATFORM_MEMORY_BLOCK_H
#define BMP332_PLATFORM_MEMORY_BLOCK_H

#include <cstddef>

// A block and how to give it back: release(data, size) with the block's own
// data and size.
struct StoreMemory {
    void* data = nullptr;
    std::size_t size = 0;
    void (*release)(void* data, std::size_t size) = nullptr;
};

// Where the memory comes from: allocate(bytes) gives zeroed memory of at
// least `bytes`, or a block whose data is null when there is none.
// Standard() uses the C library's calloc and free.
struct StoreAllocator {
    StoreMemory (*allocate)(std::size_t bytes);

    static StoreAllocator Standard();
};

#endif
