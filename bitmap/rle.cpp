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

    // The end of a run of n pixels from `start`, cut at the end of the
    // store: the one bound of every store below.
    auto runEnd = [&](std::uint64_t start, std::uint64_t n) {
        if (start + n > count)
            Warn(WarningCode::RunsOutside, y + 1, height);
        return start < count ? std::min(start + n, count) : start;
    };
    // The data ends with rows still to come and no end-of-bitmap mark.
    auto unended = [&] { Warn(WarningCode::RunsUnended, y + 1, height); };
    // Pixels [start, end) alternate between the entries `even` and `odd`.
    auto fillRun = [&](std::uint64_t start, std::uint64_t end, unsigned even, unsigned odd) {
        if (even == odd) {
            for (std::uint64_t k = start; k < end; ++k)
                std::memcpy(pixels + 4 * k, lut[even], 4);
        } else {
            for (std::uint64_t k = start; k < end; ++k)
                std::memcpy(pixels + 4 * k, lut[((k - start) & 1) ? odd : even], 4);
        }
    };

    while (y < height) {
        const int first = in.Get();
        const int second = in.Get();
        if (first < 0 || second < 0) {
            unended();
            return;
        }
        const std::uint64_t start = y * width + x;
        if (first > 0) {
            // Encoded run: `first` pixels of one index (RLE8) or of the two
            // nibbles in turn (RLE4).
            const unsigned byte = static_cast<unsigned>(second);
            const std::uint64_t n = static_cast<std::uint64_t>(first);
            fillRun(start, runEnd(start, n), fourBit ? byte >> 4 : byte, fourBit ? byte & 0x0F : byte);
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
            if (dx < 0 || dy < 0) {
                unended();
                return;
            }
            if (start + static_cast<std::uint64_t>(dy) * width + static_cast<std::uint64_t>(dx) > count)
                Warn(WarningCode::RunsOutside, y + 1, height);
            x += static_cast<std::uint64_t>(dx);
            y += static_cast<std::uint64_t>(dy);
            break;
        }
        default: {  // absolute run of `second` indices, a byte or a nibble each
            const std::uint64_t n = static_cast<std::uint64_t>(second);
            const std::size_t bytes = static_cast<std::size_t>(fourBit ? (n + 1) / 2 : n);
            std::uint8_t scratch[255];
            std::size_t got = 0;
            const std::uint8_t* run = in.ReadBlock(scratch, bytes, got);
            // The indices the source supplied: all of them, or those of the
            // bytes before it ended.
            const std::uint64_t supplied = fourBit ? std::min<std::uint64_t>(n, 2 * got) : got;
            const std::uint64_t end = runEnd(start, supplied);
            for (std::uint64_t k = start; k < end; ++k) {
                const std::uint64_t i = k - start;
                const unsigned index = !fourBit ? run[i] : (i & 1) ? (run[i / 2] & 0x0Fu) : (run[i / 2] >> 4);
                std::memcpy(pixels + 4 * k, lut[index], 4);
            }
            if (got < bytes) {
                unended();
                return;
            }
            x += n;
            // Absolute runs are padded to a 16-bit boundary of the file.
            if (in.Position() & 1)
                in.Get();
            break;
        }
        }
    }
}
