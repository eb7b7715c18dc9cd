// Run-length encoded pixel data: RLE8 (one palette index per byte) and RLE4
// (two per byte, high nibble first). Commands are byte pairs; a pair starting
// with 0 is an escape: end of line, end of bitmap, delta or absolute run.
//
// Positions are 64-bit and every store is checked against the pixel store,
// so no stream can write outside it. A run that passes the end of a row
// continues into the next row of the store. Once the row is past the last
// one no later command can store anything, so decoding ends there, which
// keeps the work linear in the size of the file.
#include <algorithm>
#include <cstring>

#include "bitmap.h"
#include "byte_reader.h"

void CBitmap::DecodeRle(ByteReader& in, const PixelLayout& layout, const PaletteTable& colours, Compression kind)
{
    const auto& lut = colours.rgba;
    const bool fourBit = kind == Compression::Rle4;
    const std::uint64_t width = layout.width;
    const std::uint64_t height = layout.height;
    const std::uint64_t count = static_cast<std::uint64_t>(pixelCount);
    std::uint64_t x = 0;
    std::uint64_t y = 0;

    // Sets pixel k to palette entry `index`, if k is inside the picture.
    auto paint = [&](std::uint64_t k, unsigned index) {
        if (k < count)
            std::memcpy(pixels + 4 * k, lut[index], 4);
    };

    while (y < height) {
        const int first = in.Get();
        const int second = in.Get();
        if (first < 0 || second < 0)
            return;
        const std::uint64_t start = y * width + x;
        if (first > 0) {
            // Encoded run: `first` pixels of one index (RLE8) or of the two
            // nibbles in turn (RLE4).
            const unsigned high = fourBit ? static_cast<unsigned>(second) >> 4 : static_cast<unsigned>(second);
            const unsigned low = fourBit ? static_cast<unsigned>(second) & 0x0F : static_cast<unsigned>(second);
            const std::uint64_t n = static_cast<std::uint64_t>(first);
            const std::uint64_t end = start < count ? std::min(start + n, count) : start;
            if (high == low) {
                for (std::uint64_t k = start; k < end; ++k)
                    std::memcpy(pixels + 4 * k, lut[high], 4);
            } else {
                for (std::uint64_t k = start; k < end; ++k)
                    std::memcpy(pixels + 4 * k, lut[((k - start) & 1) ? low : high], 4);
            }
            x += n;
            continue;
        }
        switch (second) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            return;
        case 2: {  // delta: unsigned offsets to the right and down
            const int dx = in.Get();
            const int dy = in.Get();
            if (dx < 0 || dy < 0)
                return;
            x += static_cast<std::uint64_t>(dx);
            y += static_cast<std::uint64_t>(dy);
            break;
        }
        default: {  // absolute run of `second` indices
            const std::uint64_t n = static_cast<std::uint64_t>(second);
            const std::uint8_t* run = fourBit ? nullptr : in.Take(static_cast<std::size_t>(n));
            if (run != nullptr) {
                // The common case, all bytes at hand: one tight loop.
                const std::uint64_t end = start < count ? std::min(start + n, count) : start;
                for (std::uint64_t k = start; k < end; ++k)
                    std::memcpy(pixels + 4 * k, lut[run[k - start]], 4);
                x += n;
                if (in.Position() & 1)
                    in.Get();
                break;
            }
            int byte = 0;
            for (int i = 0; i < second; ++i) {
                unsigned index;
                if (fourBit) {
                    if ((i & 1) == 0) {
                        byte = in.Get();
                        if (byte < 0)
                            return;
                    }
                    index = (i & 1) ? (static_cast<unsigned>(byte) & 0x0F) : (static_cast<unsigned>(byte) >> 4);
                } else {
                    byte = in.Get();
                    if (byte < 0)
                        return;
                    index = static_cast<unsigned>(byte);
                }
                paint(start + static_cast<std::uint64_t>(i), index);
            }
            x += static_cast<std::uint64_t>(second);
            // Absolute runs are padded to a 16-bit boundary of the file.
            if (in.Position() & 1)
                in.Get();
            break;
        }
        }
    }
}
