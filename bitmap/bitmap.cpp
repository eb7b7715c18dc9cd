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

CBitmap::~CBitmap()
{
    Reset();
}

void CBitmap::ReleaseArrays()
{
    store_.Release();
    pixels = nullptr;
    pixelCount = 0;
    std::free(palette);
    palette = nullptr;
    paletteCount = 0;
}

void CBitmap::Reset()
{
    ReleaseArrays();
    std::memset(fileHeader, 0, sizeof fileHeader);
    std::memset(infoHeader, 0, sizeof infoHeader);
    rowOrder = RowOrder::BottomUp;
}

bool CBitmap::AllocateStore(std::int32_t count)
{
    store_.Release();
    pixels = nullptr;
    pixelCount = 0;
    if (count <= 0)
        return true;
    if (!store_.Allocate(storeAllocator, static_cast<std::size_t>(count) * 4))
        return false;
    pixels = store_.data();
    pixelCount = count;
    return true;
}

bool CBitmap::Fail(const Error& why)
{
    // Leave the image empty; the file header keeps the bytes that were read.
    ReleaseArrays();
    std::memset(infoHeader, 0, sizeof infoHeader);
    rowOrder = RowOrder::BottomUp;
    error = why;
    return false;
}
