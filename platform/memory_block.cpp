/*
 * Supplies zeroed blocks from calloc, each carrying the function that frees it.
 */
#include "memory_block.h"

#include <cstdlib>

namespace {

StoreMemory CallocAllocate(std::size_t bytes)
{
    return StoreMemory {std::calloc(bytes, 1), bytes, [](void* data, std::size_t) { std::free(data); }};
}

}  // namespace

StoreAllocator StoreAllocator::Standard()
{
    return StoreAllocator {CallocAllocate};
}
