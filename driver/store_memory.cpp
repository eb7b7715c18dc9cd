#include "store_memory.h"

#if defined(__linux__)

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Below this the C library's allocator serves the store as well.
constexpr std::size_t kThreshold = std::size_t{4} << 20;

std::size_t MappedSize(std::size_t bytes)
{
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

void* Allocate(std::size_t bytes)
{
    if (bytes < kThreshold)
        return std::calloc(bytes, 1);
    // Anonymous mappings are zeroed by the kernel.
    void* memory = mmap(nullptr, MappedSize(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    madvise(memory, MappedSize(bytes), MADV_HUGEPAGE);  // a hint: refused is fine
    return memory;
}

void Release(void* memory, std::size_t bytes)
{
    if (bytes < kThreshold)
        std::free(memory);
    else
        munmap(memory, MappedSize(bytes));
}

}  // namespace

StoreAllocator LargePageStoreAllocator()
{
    return StoreAllocator{Allocate, Release};
}

#else

StoreAllocator LargePageStoreAllocator()
{
    return StoreAllocator::Standard();
}

#endif
