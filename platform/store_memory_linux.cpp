// The pixel store's memory on Linux: large stores in transparent huge pages.
#include "store_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr std::size_t kLargePage = std::size_t {2} << 20;
// Below this the C library's allocator serves the store as well.
constexpr std::size_t kThreshold = std::size_t {4} << 20;

void Free(void* data, std::size_t)
{
    std::free(data);
}

void Unmap(void* data, std::size_t size)
{
    munmap(data, size);
}

// Each block carries the function that gives it back and the size it was
// mapped with, so that it cannot be released the wrong way.
StoreMemory Allocate(std::size_t bytes)
{
    if (bytes < kThreshold)
        return StoreMemory {std::calloc(bytes, 1), bytes, Free};
    const std::size_t mapped = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    // Anonymous mappings are zeroed by the kernel.
    void* data = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return StoreMemory {};
    madvise(data, mapped, MADV_HUGEPAGE);  // a hint: refused is fine
    return StoreMemory {data, mapped, Unmap};
}

}  // namespace

StoreAllocator PlatformStoreAllocator()
{
    return StoreAllocator {Allocate};
}
