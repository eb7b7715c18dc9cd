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

void CBitmap::Reset()
{
    std::free(pixels);
    std::free(palette);
    pixels = nullptr;
    palette = nullptr;
    paletteCount = 0;
    std::memset(fileHeader, 0, sizeof fileHeader);
    std::memset(infoHeader, 0, sizeof infoHeader);
}

bool CBitmap::Fail(ErrorCode code, int sysError, std::uint64_t first, std::uint64_t second)
{
    // Leave the image empty; the file header keeps the bytes that were read.
    std::free(pixels);
    std::free(palette);
    pixels = nullptr;
    palette = nullptr;
    pixelCount = 0;
    paletteCount = 0;
    std::memset(infoHeader, 0, sizeof infoHeader);
    error.code = code;
    error.sysError = sysError;
    error.first = first;
    error.second = second;
    return false;
}
