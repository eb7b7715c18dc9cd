// Lays out BMP files in memory: the one writer of the BMP format in the
// project, for the preview's output, the tests' fixtures, the benchmark's
// images, the fuzzer's seeds and the sample pictures.
#ifndef BMP332_BMPWRITER_BMP_WRITER_H
#define BMP332_BMPWRITER_BMP_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// One BMP file. The pixel data and palette are given as the raw bytes that
// follow the headers; the builder lays out the file around them.
struct BmpFile {
    BmpFile() = default;
    BmpFile(std::int32_t w, std::int32_t h, std::uint16_t bitCount)
        : width(w)
        , height(h)
        , bits(bitCount)
    {
    }

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    // 12 (core), 16..39 (short), 40, 52, 56, 108 or 124.
    std::uint32_t headerSize = 40;
    // Red, green, blue and alpha masks: inside a header of 52 bytes or more,
    // otherwise written after a 40-byte header (as many as given).
    std::vector<std::uint32_t> masks;
    Bytes palette;  // raw entries: 4 bytes each, or 3 for a core header
    Bytes pixelData;
    // Pixel data offset; 0 places it right after the palette.
    std::uint32_t offBits = 0;
    // Extra bytes between the palette and the pixel data (for odd offsets).
    std::uint32_t gap = 0;

    // The whole file.
    Bytes Build() const;
    // The bytes before the pixel data, for a writer that appends the pixel
    // data itself (pixelData is then left empty, and `imageSize` gives its
    // length).
    Bytes Headers(std::uint32_t imageSize) const;
};

// Little-endian appenders.
void Put16(Bytes& out, std::uint32_t v);
void Put32(Bytes& out, std::uint32_t v);

// Packs rows of pixel values into BMP rows padded to 4 bytes. A value is a
// palette index for 1, 4 and 8 bits, or the little-endian pixel word (its
// low 2, 3 or 4 bytes) for 16, 24 and 32 bits.
Bytes PackRows(std::uint16_t bits, const std::vector<std::vector<std::uint32_t>>& rows);

// A palette of 4-byte entries (blue, green, red, 0) from 0xRRGGBB colours.
Bytes MakePalette(const std::vector<std::uint32_t>& rgb);

// A core (OS/2 1.x) palette of 3-byte entries (blue, green, red) from
// 0xRRGGBB colours.
Bytes MakeCorePalette(const std::vector<std::uint32_t>& rgb);

#endif
