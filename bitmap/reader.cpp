// Reading a BMP file: the file header, the info header in its several sizes,
// the palette, and the rows of uncompressed pixel data. Compressed data is
// handed to the RLE and bit-field decoders.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "bitmap.h"
#include "byte_reader.h"

namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER (OS/2 1.x)
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER

// The compression and bit count pairs this reader decodes.
bool IsDecodable(std::uint32_t compression, std::uint16_t bits)
{
    switch (compression) {
    case 0:
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case 1:
        return bits == 8;
    case 2:
        return bits == 4;
    case 3:
    case 6:
        return bits == 16 || bits == 32;
    default:
        return false;
    }
}

std::uint32_t PaletteLength(std::uint16_t bits)
{
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

}  // namespace

bool CBitmap::Load(const std::string& path)
{
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const int openError = errno;
    if (file == nullptr) {
        Reset();
        error = Error{};
        return Fail(ErrorCode::OpenInput, openError != 0 ? openError : ENOENT);
    }
    bool ok;
    {
        ByteReader in(file);
        ok = LoadFrom(in);
    }
    std::fclose(file);
    return ok;
}

bool CBitmap::LoadFromFile(std::FILE* file)
{
    ByteReader in(file);
    return LoadFrom(in);
}

bool CBitmap::LoadFromMemory(const std::uint8_t* data, std::size_t size)
{
    ByteReader in(data, size);
    return LoadFrom(in);
}

bool CBitmap::LoadFrom(ByteReader& in)
{
    Reset();
    error = Error{};
    // A stream keeps the headers for the seek back to the palette.
    in.Keep(sizeof fileHeader + sizeof infoHeader);

    const std::size_t got = in.Read(fileHeader, sizeof fileHeader);
    if (in.ReadError() != 0)
        return Fail(ErrorCode::ReadInput, in.ReadError() > 0 ? in.ReadError() : 0);
    if (got < 2 || bfType() != 0x4D42)
        return Fail(ErrorCode::NotBmp);

    if (!ReadInfoHeader(in))
        return false;

    const std::uint16_t bits = biBitCount();
    const std::uint32_t compression = biCompression();
    if (!IsDecodable(compression, bits))
        return Fail(ErrorCode::Unsupported, 0, compression, bits);

    const std::uint64_t width = Width();
    const std::uint64_t height = Height();
    const std::uint64_t count = width * height;  // at most 2^62: no overflow
    if (count > maxPixels || count > kMaxPixels)
        return Fail(ErrorCode::TooLarge, 0, width, height);
    const std::uint64_t storeBytes = count * 4;
    const std::uint64_t stride = (width * bits + 31) / 32 * 4;
    if (storeBytes > std::numeric_limits<std::size_t>::max() ||
        stride > std::numeric_limits<std::size_t>::max())
        return Fail(ErrorCode::OutOfMemory, 0, width, height);

    // Pixel data that starts before the palette ends is read again after
    // the palette: a stream keeps it.
    const std::uint64_t paletteEnd = 14 + static_cast<std::uint64_t>(biSize()) +
                                     PaletteLength(bits) * (biSize() == kCoreHeaderSize ? 3u : 4u);
    if (bfOffBits() < paletteEnd)
        in.Keep(paletteEnd);

    if (!ReadPalette(in))
        return false;

    if (count > 0) {
        // Zeroed, so that pixels the file does not supply are (0, 0, 0, 0).
        pixels = static_cast<std::uint8_t*>(storeAllocator.allocate(static_cast<std::size_t>(storeBytes)));
        if (pixels == nullptr)
            return Fail(ErrorCode::OutOfMemory, 0, width, height);
    }
    pixelCount = static_cast<std::int32_t>(count);  // the size the store is released with
    if (count == 0)
        return true;

    in.Seek(bfOffBits());
    if (compression == 1 || compression == 2) {
        DecodeRle(in, compression == 2);
    } else {
        std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(stride)]);
        if (!row)
            return Fail(ErrorCode::OutOfMemory, 0, width, height);
        if (compression == 0)
            DecodeUncompressed(in, row.get(), static_cast<std::size_t>(stride));
        else
            DecodeBitFields(in, row.get(), static_cast<std::size_t>(stride));
    }
    if (in.ReadError() == ENOMEM)
        return Fail(ErrorCode::OutOfMemory, 0, width, height);
    if (in.ReadError() != 0)
        return Fail(ErrorCode::ReadInput, in.ReadError() > 0 ? in.ReadError() : 0);
    return true;
}

bool CBitmap::ReadInfoHeader(ByteReader& in)
{
    std::uint8_t raw[sizeof infoHeader] = {};
    in.Read(raw, sizeof raw);  // bytes the file does not supply stay zero
    if (in.ReadError() != 0)
        return Fail(ErrorCode::ReadInput, in.ReadError() > 0 ? in.ReadError() : 0);

    const std::uint32_t size = LoadLE32(raw);
    if (size == kCoreHeaderSize) {
        // OS/2 1.x core header: 16-bit width, height, planes and bit count,
        // no compression. Normalised into the 40-byte layout.
        std::memset(infoHeader, 0, sizeof infoHeader);
        StoreLE32(infoHeader + 0, size);
        StoreLE32(infoHeader + 4, LoadLE16(raw + 4));
        StoreLE32(infoHeader + 8, LoadLE16(raw + 6));
        StoreLE16(infoHeader + 12, LoadLE16(raw + 8));
        StoreLE16(infoHeader + 14, LoadLE16(raw + 10));
        return true;
    }
    if (size < 16)
        return Fail(ErrorCode::HeaderSize, 0, size);

    std::memcpy(infoHeader, raw, sizeof infoHeader);
    if (size < kInfoHeaderSize) {
        // A short (OS/2 2.x style) header: the fields it does not hold in
        // full read as 0.
        static const struct { std::uint32_t offset, length; } kFields[] = {
            {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4},
        };
        for (const auto& field : kFields) {
            if (field.offset + field.length > size)
                std::memset(infoHeader + field.offset, 0, field.length);
        }
    }
    return true;
}

bool CBitmap::ReadPalette(ByteReader& in)
{
    const std::uint32_t count = PaletteLength(biBitCount());
    if (count == 0)
        return true;
    palette = static_cast<std::uint8_t*>(std::calloc(count, 4));
    if (palette == nullptr)
        return Fail(ErrorCode::OutOfMemory, 0, Width(), Height());
    paletteCount = static_cast<std::int32_t>(count);

    in.Seek(14 + static_cast<std::uint64_t>(biSize()));
    if (biSize() == kCoreHeaderSize) {
        // Core palettes hold 3-byte entries: blue, green, red.
        std::uint8_t raw[256 * 3];
        const std::size_t entries = in.Read(raw, count * 3) / 3;
        for (std::size_t i = 0; i < entries; ++i) {
            palette[4 * i + 0] = raw[3 * i + 0];
            palette[4 * i + 1] = raw[3 * i + 1];
            palette[4 * i + 2] = raw[3 * i + 2];
        }
        return true;
    }
    const std::size_t got = in.Read(palette, count * 4);
    // An entry the file cuts short is (0, 0, 0, 0), not half an entry.
    const std::size_t whole = got / 4 * 4;
    std::memset(palette + whole, 0, count * 4 - whole);
    return true;
}

void CBitmap::PaletteAsPixels(std::uint8_t (&lut)[256][4]) const
{
    std::memset(lut, 0, sizeof lut);
    for (std::int32_t i = 0; i < paletteCount && i < 256; ++i) {
        lut[i][0] = palette[4 * i + 2];
        lut[i][1] = palette[4 * i + 1];
        lut[i][2] = palette[4 * i + 0];
        lut[i][3] = palette[4 * i + 3];
    }
}

void CBitmap::DecodeUncompressed(ByteReader& in, std::uint8_t* rowBuffer, std::size_t stride)
{
    const std::uint32_t width = Width();
    const std::uint32_t height = Height();
    const std::uint16_t bits = biBitCount();

    std::uint8_t lut[256][4];
    PaletteAsPixels(lut);

    for (std::uint32_t r = 0; r < height; ++r) {
        // Rows that lie in the reader's buffer are decoded where they are.
        std::size_t got = 0;
        const std::uint8_t* row = in.ReadBlock(rowBuffer, stride, got);
        // Only pixels whose bits the file supplied in full are stored.
        const std::size_t n = WholePixels(got, bits, width);
        std::uint8_t* dst = pixels + static_cast<std::size_t>(r) * width * 4;
        switch (bits) {
        case 1:
            for (std::size_t c = 0; c < n; ++c)
                std::memcpy(dst + 4 * c, lut[(row[c >> 3] >> (7 - (c & 7))) & 1], 4);
            break;
        case 4:
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint8_t byte = row[c >> 1];
                std::memcpy(dst + 4 * c, lut[(c & 1) ? (byte & 0x0F) : (byte >> 4)], 4);
            }
            break;
        case 8:
            for (std::size_t c = 0; c < n; ++c)
                std::memcpy(dst + 4 * c, lut[row[c]], 4);
            break;
        case 16:
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint16_t v = LoadLE16(row + 2 * c);
                dst[4 * c + 0] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
                dst[4 * c + 1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
                dst[4 * c + 2] = static_cast<std::uint8_t>((v & 0x1F) << 3);
                dst[4 * c + 3] = 255;
            }
            break;
        case 24:
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint8_t* src = row + 3 * c;
                dst[4 * c + 0] = src[2];
                dst[4 * c + 1] = src[1];
                dst[4 * c + 2] = src[0];
                dst[4 * c + 3] = 255;
            }
            break;
        case 32:
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint8_t* src = row + 4 * c;
                dst[4 * c + 0] = src[2];
                dst[4 * c + 1] = src[1];
                dst[4 * c + 2] = src[0];
                dst[4 * c + 3] = src[3];
            }
            break;
        default:
            break;
        }
        if (got < stride)
            break;  // the file ends here: later rows stay zero
    }
}
