/*
 * Swaps one owned memory block for another, freeing the old first, and publishes its pointer and
 * count only once allocation succeeds.
 */
#include "pixel_store.h"

bool PixelStore::Allocate(const StoreAllocator& allocator, std::size_t bytes)
{
    Release();
    memory_ = allocator.allocate(bytes);
    if (memory_.data != nullptr)
        return true;
    memory_ = StoreMemory {};
    return false;
}

void PixelStore::Release()
{
    if (memory_.data != nullptr && memory_.release != nullptr)
        memory_.release(memory_.data, memory_.size);
    // Emptied so that a second Release, such as the destructor's, cannot free the block twice.
    memory_ = StoreMemory {};
}

bool BoundStore::Allocate(const StoreAllocator& allocator, std::int32_t count)
{
    Release();
    // A negative count must stop here: cast to std::size_t below, it would become a huge size.
    if (count <= 0)
        return true;
    if (!store_.Allocate(allocator, static_cast<std::size_t>(count) * elementSize_))
        return false;
    data_ = store_.data();
    count_ = count;
    return true;
}

void BoundStore::Release()
{
    store_.Release();
    data_ = nullptr;
    count_ = 0;
}
