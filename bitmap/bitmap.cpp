#include "bitmap.h"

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
    pixelStore_.Release();
    paletteStore_.Release();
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
    return pixelStore_.Allocate(storeAllocator, count);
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

void CBitmap::Warn(WarningCode code, std::uint64_t at, std::uint64_t of)
{
    for (const Warning& w : warnings) {
        if (w.code == code)
            return;
    }
    warnings.push_back(Warning {code, at, of});
}
