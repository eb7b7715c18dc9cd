// The commands of run-length pixel data, walked as the decoder reads them,
// with what each command stores handed to a sink: the decoder's, which
// stores pixels, the scan's, which notes where each row's commands start,
// and the one that decodes a single row from there (rle.cpp).
#ifndef BMP332_BITMAP_RLE_WALK_H
#define BMP332_BITMAP_RLE_WALK_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "byte_reader.h"

namespace rle {

// Where the next pixel goes: column x of stored row y (x may pass the
// row's end, where a run continues into the next row of the store).
struct Cursor {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
};

// Where a row's commands start in the data, and the column they start at.
struct RowStart {
    static constexpr std::uint64_t kNone = ~std::uint64_t {0};
    std::uint64_t offset = kNone;  // none: no command reaches the row
    std::uint64_t x = 0;
};

// Run-length data that may still be arriving (read on another thread):
// the first bytes are there to be scanned before the rest.
class ArrivingData {
public:
    // The data's first byte.
    virtual const std::uint8_t* Data() const = 0;
    // Returns once the first n bytes are there or the data has ended:
    // the bytes there are then (at least n, unless it ended first).
    virtual std::size_t WaitFor(std::size_t n) = 0;

protected:
    ArrivingData() = default;
    ~ArrivingData() = default;
    ArrivingData(const ArrivingData&) = default;
    ArrivingData& operator=(const ArrivingData&) = default;
};

// Scans run-length data (the file's bytes from `parity` on) as the
// decoder reads it, for where each stored row's commands start (`starts`,
// a row each); true when every command keeps within its row, with the
// warnings the decoder gives, in order, in `warnings`.
bool ScanRows(ArrivingData& data, std::uint64_t parity, const PixelLayout& layout, bool fourBit,
              std::vector<RowStart>& starts, std::vector<Warning>& warnings);
// The same of `size` bytes of data, all there.
bool ScanRows(const std::uint8_t* data, std::size_t size, std::uint64_t parity, const PixelLayout& layout, bool fourBit,
              std::vector<RowStart>& starts, std::vector<Warning>& warnings);

// Decodes stored row y of run-length `data` (the file's bytes from
// `parity` on) into `dst`, from its start: the row's commands each keep
// within it. Pixels no command stores are (0, 0, 0, 0).
void DecodeRow(const std::uint8_t* data, std::size_t size, std::uint64_t parity, const PixelLayout& layout,
               bool fourBit, const PaletteTable& colours, const RowStart& start, std::uint64_t y, std::uint8_t* dst);

// Walks the commands from `in` on from `at` until the end of the bitmap,
// the end of the data, or the row past the last, or until out.Enter
// refuses the row a command moves to. `parity` is the offset in the file
// of in's first byte: absolute runs are padded to a 16-bit boundary of the
// file. The sink's calls:
//   Fill(at, start, end, n, even, odd): pixels [start, end) of the store
//     (the run of n cut at the store's end) alternate between the entries
//     even and odd;
//   Copy(at, start, end, n, run): pixels [start, end) take the indices of
//     `run`, a byte each (RLE8) or a nibble, high first (RLE4);
//   Enter(at, offset): false to stop at the row `at` moved to, whose
//     commands start at in's `offset`;
//   Warn(code, row, rows).
template <typename Sink>
void WalkRle(ByteReader& in, std::uint64_t parity, const PixelLayout& layout, bool fourBit, Cursor& at, Sink& out)
{
    const std::uint64_t width = layout.width;
    const std::uint64_t height = layout.height;
    const std::uint64_t count = width * height;

    // The end of a run of n pixels from `start`, cut at the end of the
    // store: the one bound of every store.
    auto runEnd = [&](std::uint64_t start, std::uint64_t n) {
        if (start + n > count)
            out.Warn(WarningCode::RunsOutside, at.y + 1, height);
        return start < count ? std::min(start + n, count) : start;
    };
    // The data ends with rows still to come and no end-of-bitmap mark.
    auto unended = [&] { out.Warn(WarningCode::RunsUnended, at.y + 1, height); };

    while (at.y < height) {
        const int first = in.Get();
        const int second = in.Get();
        if (first < 0 || second < 0) {
            unended();
            return;
        }
        const std::uint64_t start = at.y * width + at.x;
        if (first > 0) {
            // Encoded run: `first` pixels of one index (RLE8) or of the two
            // nibbles in turn (RLE4).
            const unsigned byte = static_cast<unsigned>(second);
            const std::uint64_t n = static_cast<std::uint64_t>(first);
            out.Fill(at, start, runEnd(start, n), n, fourBit ? byte >> 4 : byte, fourBit ? byte & 0x0F : byte);
            at.x += n;
            continue;
        }
        switch (second) {
        case 0:  // end of line
            at.x = 0;
            ++at.y;
            if (!out.Enter(at, in.Position()))
                return;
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
                out.Warn(WarningCode::RunsOutside, at.y + 1, height);
            at.x += static_cast<std::uint64_t>(dx);
            at.y += static_cast<std::uint64_t>(dy);
            if (dy > 0 && !out.Enter(at, in.Position()))
                return;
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
            out.Copy(at, start, runEnd(start, supplied), n, run);
            if (got < bytes) {
                unended();
                return;
            }
            at.x += n;
            if ((in.Position() + parity) & 1)
                in.Get();
            break;
        }
        }
    }
}

// The palette index of the i-th pixel of an absolute run.
inline unsigned RunIndex(const std::uint8_t* run, std::uint64_t i, bool fourBit)
{
    return !fourBit ? run[i] : (i & 1) ? (run[i / 2] & 0x0Fu) : (run[i / 2] >> 4);
}

}  // namespace rle

#endif
