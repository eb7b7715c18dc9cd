// The BMP format's numbers, named once: the compression values, where the
// fields of the two headers lie, and the sizes of the info header.
#ifndef BMP332_BITMAP_FORMAT_H
#define BMP332_BITMAP_FORMAT_H

#include <cstdint>

#include "endian.h"

// The values of biCompression.
enum class Compression : std::uint32_t {
    Rgb = 0,  // uncompressed
    Rle8 = 1,  // 8-bit run-length encoding
    Rle4 = 2,  // 4-bit run-length encoding
    BitFields = 3,  // channel masks (or OS/2 Huffman at 1 bit)
    Jpeg = 4,  // embedded JPEG (or OS/2 RLE24)
    Png = 5,  // embedded PNG
    AlphaBitFields = 6,  // channel masks with alpha
};

// A little-endian field of a header block: its offset and its size in bytes.
struct HeaderField {
    std::uint32_t offset;
    std::uint32_t size;
};

inline std::uint32_t ReadField(const std::uint8_t* block, HeaderField field)
{
    return field.size == 2 ? LoadLE16(block + field.offset) : LoadLE32(block + field.offset);
}

inline void WriteField(std::uint8_t* block, HeaderField field, std::uint32_t value)
{
    if (field.size == 2)
        WriteLE16(block + field.offset, static_cast<std::uint16_t>(value));
    else
        WriteLE32(block + field.offset, value);
}

// The 14-byte file header (BITMAPFILEHEADER).
namespace FileField {
constexpr HeaderField kType {0, 2};
constexpr HeaderField kFileSize {2, 4};
constexpr HeaderField kDataOffset {10, 4};
}  // namespace FileField

// The info header, in the 108-byte layout of BITMAPV4HEADER.
namespace InfoField {
constexpr HeaderField kSize {0, 4};
constexpr HeaderField kWidth {4, 4};
constexpr HeaderField kHeight {8, 4};
constexpr HeaderField kPlanes {12, 2};
constexpr HeaderField kBitCount {14, 2};
constexpr HeaderField kCompression {16, 4};
constexpr HeaderField kImageSize {20, 4};
constexpr HeaderField kXResolution {24, 4};
constexpr HeaderField kYResolution {28, 4};
constexpr HeaderField kColoursUsed {32, 4};
constexpr HeaderField kColoursImportant {36, 4};
constexpr HeaderField kRedMask {40, 4};
constexpr HeaderField kGreenMask {44, 4};
constexpr HeaderField kBlueMask {48, 4};
constexpr HeaderField kAlphaMask {52, 4};

// The fields after the size that a header shorter than 40 bytes (OS/2 2.x)
// may cut.
constexpr HeaderField kShortHeaderFields[] = {
    kWidth,     kHeight,      kPlanes,      kBitCount,    kCompression,
    kImageSize, kXResolution, kYResolution, kColoursUsed, kColoursImportant,
};
}  // namespace InfoField

// The 12-byte OS/2 1.x core header (BITMAPCOREHEADER): 16-bit fields.
namespace CoreField {
constexpr HeaderField kWidth {4, 2};
constexpr HeaderField kHeight {6, 2};
constexpr HeaderField kPlanes {8, 2};
constexpr HeaderField kBitCount {10, 2};
}  // namespace CoreField

constexpr std::uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER
constexpr std::uint32_t kShortestHeaderSize = 16;  // OS/2 2.x, cut to the bit count
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kAlphaMaskHeaderSize = 56;  // the first with an alpha mask field

#endif
