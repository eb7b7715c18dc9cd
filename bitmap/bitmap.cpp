/*
 * Manages the life of an image's pixels and its alpha. Pixels are either in the store or still in
 * the file behind deferred_; SettleRows moves them from the second state to the first, and code
 * that changes pixels calls it before touching them. Reset and Fail both empty the image, but Fail
 * keeps the file header and records the reason. HasAlpha answers from alphaSource, scanning the
 * alpha bytes only when that leaves the question open.
 */
#include "bitmap.h"

#include <cstring>

#include "deferred_rows.h"

CBitmap::CBitmap()
{
    // The header arrays have no initialisers, and Width(), Height() and the other accessors decode
    // them directly.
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
    deferred_.reset();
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

bool CBitmap::SettleRows()
{
    if (deferred_ == nullptr)
        return true;
    // The store, zeroed, then every row into it.
    const std::uint64_t count = std::uint64_t {Width()} * Height();
    if (!AllocateStore(static_cast<std::int32_t>(count))) {
        error = Error::Size(ErrorCode::OutOfMemory, Width(), Height());
        return false;
    }
    // On failure the half-filled store is dropped but deferred_ stays, so the image still counts
    // as having its rows in the file.
    if (!deferred_->DecodeAll(pixels)) {
        error = deferred_->error();
        pixelStore_.Release();
        return false;
    }
    deferred_.reset();
    return true;
}

bool CBitmap::AllocateStore(std::int32_t count)
{
    return pixelStore_.Allocate(storeAllocator, count);
}

// Returns false in every case, so a caller can end with its result.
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
    // A repeated code is dropped, so the positions kept are those of its first occurrence.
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
        if (deferred_ != nullptr) {
            // Rows the file cannot supply count as zero.
            bool any = false;
            const std::size_t bytes = std::size_t {Width()} * 4;
            deferred_->Visit([&](const std::uint8_t* rows, std::uint32_t, std::uint32_t count) {
                // Alpha is the fourth byte of each pixel, hence the start at 3; once one is
                // non-zero, later blocks are not scanned.
                for (std::size_t i = 3; i < count * bytes && !any; i += 4)
                    any = rows[i] != 0;
            });
            return any;
        }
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
    SettleRows();
    if (HasAlpha())
        return;
    for (std::int32_t i = 0; i < pixelCount; ++i)
        pixels[4 * static_cast<std::size_t>(i) + 3] = 255;
    // The bytes are now all 255, and Own makes HasAlpha accept them without another scan.
    alphaSource = AlphaSource::Own;
}

void CBitmap::CompositeOver(const std::uint8_t background[3])
{
    SettleRows();
    for (std::int32_t i = 0; i < pixelCount; ++i) {
        std::uint8_t* p = pixels + 4 * static_cast<std::size_t>(i);
        const unsigned a = p[3];
        // Adding 127 rounds to nearest: alpha 128 and colour 201 over 0 give 25855 / 255 = 101,
        // where plain division gives 100.
        for (int ch = 0; ch < 3; ++ch)
            p[ch] = static_cast<std::uint8_t>((a * p[ch] + (255 - a) * background[ch] + 127) / 255);
    }
}
