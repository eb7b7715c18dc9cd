#include "bitmap.h"

#include <cstdlib>
#include <cstring>

CBitmap::CBitmap()
{
    std::memset(fileHeader, 0, sizeof fileHeader);
    std::memset(infoHeader, 0, sizeof infoHeader);
}

CBitmap::CBitmap(const std::string& path)
{
    Load(path);
}

CBitmap::CBitmap(const std::string& path, StoreAllocator allocator) : storeAllocator(allocator)
{
    Load(path);
}

namespace {

void* StandardAllocate(std::size_t bytes)
{
    return std::calloc(bytes, 1);
}

void StandardRelease(void* memory, std::size_t)
{
    std::free(memory);
}

}  // namespace

StoreAllocator StoreAllocator::Standard()
{
    return StoreAllocator{StandardAllocate, StandardRelease};
}

void CBitmap::ReleaseArrays()
{
    if (pixels != nullptr)
        storeAllocator.release(pixels, static_cast<std::size_t>(pixelCount) * 4);
    std::free(palette);
    pixels = nullptr;
    palette = nullptr;
    paletteCount = 0;
}

CBitmap::~CBitmap()
{
    Reset();
}

void CBitmap::Reset()
{
    ReleaseArrays();
    std::memset(fileHeader, 0, sizeof fileHeader);
    std::memset(infoHeader, 0, sizeof infoHeader);
}

bool CBitmap::Fail(ErrorCode code, int sysError, std::uint64_t first, std::uint64_t second)
{
    // Leave the image empty; the file header keeps the bytes that were read.
    ReleaseArrays();
    pixelCount = 0;
    std::memset(infoHeader, 0, sizeof infoHeader);
    error.code = code;
    error.sysError = sysError;
    error.first = first;
    error.second = second;
    return false;
}
