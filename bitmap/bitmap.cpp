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
    sourceFormat = SourceFormat::Bmp;
    alphaSource = AlphaSource::None;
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
    sourceFormat = SourceFormat::Bmp;
    alphaSource = AlphaSource::None;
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

bool CBitmap::HasAlpha() const
{
    switch (alphaSource) {
    case AlphaSource::None:
        return false;
    case AlphaSource::Own:
        return true;
    case AlphaSource::IfAnyNonZero:
        for (std::int32_t i = 0; i < pixelCount; ++i) {
            if (pixels[4 * static_cast<std::size_t>(i) + 3] != 0)
                return true;
        }
        return false;
    }
    return false;
}

void CBitmap::SettleAlpha()
{
    if (HasAlpha())
        return;
    for (std::int32_t i = 0; i < pixelCount; ++i)
        pixels[4 * static_cast<std::size_t>(i) + 3] = 255;
    alphaSource = AlphaSource::Own;
}

void CBitmap::CompositeOver(const std::uint8_t background[3])
{
    for (std::int32_t i = 0; i < pixelCount; ++i) {
        std::uint8_t* p = pixels + 4 * static_cast<std::size_t>(i);
        const unsigned a = p[3];
        for (int ch = 0; ch < 3; ++ch)
            p[ch] = static_cast<std::uint8_t>((a * p[ch] + (255 - a) * background[ch] + 127) / 255);
    }
}
