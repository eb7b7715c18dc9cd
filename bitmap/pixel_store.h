// The image's stores: a block of memory from an allocator the system's part
// provides, owned, and bound to the pointer and count that others read.
#ifndef BMP332_BITMAP_PIXEL_STORE_H
#define BMP332_BITMAP_PIXEL_STORE_H

#include <cstddef>
#include <cstdint>

#include "platform/memory_block.h"

// Owns one block of store memory.
class PixelStore {
public:
    PixelStore() = default;
    ~PixelStore() { Release(); }
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    // Replaces the block with a new zeroed one of `bytes`; false when there
    // is no memory for it (the store is then empty).
    bool Allocate(const StoreAllocator& allocator, std::size_t bytes);
    void Release();

    std::uint8_t* data() const { return static_cast<std::uint8_t*>(memory_.data); }

private:
    StoreMemory memory_;
};

// A store behind a pointer and a count that others read (CBitmap's public
// pixels and pixelCount, palette and paletteCount): Allocate and Release
// set both with the block, and nothing else writes them, so they cannot
// get out of step with it.
class BoundStore {
public:
    BoundStore(std::uint8_t*& data, std::int32_t& count, std::size_t elementSize)
        : data_(data)
        , count_(count)
        , elementSize_(elementSize)
    {
        data_ = nullptr;
        count_ = 0;
    }
    BoundStore(const BoundStore&) = delete;
    BoundStore& operator=(const BoundStore&) = delete;

    // Replaces the block with `count` zeroed elements (none for a count of
    // 0 or less); false, and empty, when there is no memory for them.
    bool Allocate(const StoreAllocator& allocator, std::int32_t count);
    void Release();

private:
    PixelStore store_;
    std::uint8_t*& data_;
    std::int32_t& count_;
    std::size_t elementSize_;
};

#endif
