// The pixel store's memory: where it comes from, and the one way it goes
// back, remembered with it.
#ifndef BMP332_BITMAP_PIXEL_STORE_H
#define BMP332_BITMAP_PIXEL_STORE_H

#include <cstddef>
#include <cstdint>

// A block of memory and how to give it back: release(data, size) with the
// block's own data and size.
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
        : data_(data), count_(count), elementSize_(elementSize)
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
