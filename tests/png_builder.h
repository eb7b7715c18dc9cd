// The tests' PNG fixtures, written here without libpng: the chunks with
// their CRCs, the image data as a zlib stream of stored (uncompressed)
// blocks with its Adler-32, rows unfiltered, and Adam7 interlacing, so
// that every colour type, bit depth and size can be made from known
// samples.
#ifndef BMP332_TESTS_PNG_BUILDER_H
#define BMP332_TESTS_PNG_BUILDER_H

#include <array>
#include <cstdint>
#include <vector>

#include "bmp_builder.h"

struct PngPicture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int colourType = 2;  // 0 gray, 2 RGB, 3 palette, 4 gray + alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    // The samples as stored, row by row, channels in the file's order.
    std::vector<std::uint16_t> samples;
    // Palette pictures: the PLTE colours, and tRNS alphas if any.
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> paletteAlpha;
    // Gray and RGB pictures: the tRNS colour (one sample, or three).
    std::vector<std::uint16_t> key;
};

// The channels of a colour type.
int ChannelsOf(int colourType);

// The PNG file of the picture.
Bytes MakePng(const PngPicture& picture);

// A chunk: length, type, data and CRC, appended to `out`.
void PutChunk(Bytes& out, const char* type, const Bytes& data);

// The CRC-32 that PNG chunks carry.
std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size);

#endif
