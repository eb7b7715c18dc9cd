// Run-length encoded pixel data: RLE8 (one palette index per byte) and RLE4
// (two per byte, high nibble first). Commands are byte pairs; a pair starting
// with 0 is an escape: end of line, end of bitmap, delta or absolute run
// (rle_walk.h).
//
// Positions are 64-bit and every store is checked against the pixel store,
// so no stream can write outside it. A run that passes the end of a row
// continues into the next row of the store. Once the row is past the last
// one no later command can store anything, so decoding ends there, which
// keeps the work linear in the size of the file.
#include <cstring>
#include <limits>

#include "bitmap.h"
#include "byte_reader.h"
#include "rle_walk.h"

void CBitmap::DecodeRle(ByteReader& in, const PixelLayout& layout, const PaletteTable& colours, Compression kind)
{
    // Stores each command's pixels.
    struct Store {
        CBitmap& image;
        const PaletteTable& colours;
        bool fourBit;

        void Fill(const rle::Cursor&, std::uint64_t start, std::uint64_t end, std::uint64_t, unsigned even,
                  unsigned odd)
        {
            const auto& lut = colours.rgba;
            std::uint8_t* to = image.pixels;
            if (even == odd) {
                for (std::uint64_t k = start; k < end; ++k)
                    std::memcpy(to + 4 * k, lut[even], 4);
            } else {
                for (std::uint64_t k = start; k < end; ++k)
                    std::memcpy(to + 4 * k, lut[((k - start) & 1) ? odd : even], 4);
            }
        }
        void Copy(const rle::Cursor&, std::uint64_t start, std::uint64_t end, std::uint64_t, const std::uint8_t* run)
        {
            for (std::uint64_t k = start; k < end; ++k)
                std::memcpy(image.pixels + 4 * k, colours.rgba[rle::RunIndex(run, k - start, fourBit)], 4);
        }
        bool Enter(const rle::Cursor&, std::uint64_t) { return true; }
        void Warn(WarningCode code, std::uint64_t at, std::uint64_t of) { image.Warn(code, at, of); }
    } store {*this, colours, kind == Compression::Rle4};
    rle::Cursor at;
    rle::WalkRle(in, 0, layout, kind == Compression::Rle4, at, store);
}

namespace rle {

namespace {

enum class Quick { Scanned, LeavesARow, Unusual };

// The scan of the data most files hold, in a loop of its own, since it
// comes before the first row is written: runs within their rows, ends of
// lines, deltas within the picture, and the end of the bitmap or of the
// last row. It finds what the walk would, without warnings (Scanned), or
// a command that leaves its row (LeavesARow), or else leaves the data to
// the walk (Unusual): data that ends first, a delta out of the picture,
// which the walk warns of.
Quick QuickScan(ArrivingData& source, std::uint64_t parity, const PixelLayout& layout, bool fourBit,
                std::vector<RowStart>& starts)
{
    const std::uint8_t* const data = source.Data();
    std::size_t have = source.WaitFor(0);  // the bytes there so far; p never passes them
    // Whether the first n bytes are there, waiting for them if need be.
    auto there = [&source, &have](std::size_t n) {
        if (n <= have)
            return true;
        have = source.WaitFor(n);
        return n <= have;
    };
    const std::uint64_t width = layout.width;
    const std::uint64_t height = layout.height;
    const std::size_t odd = static_cast<std::size_t>(parity & 1);
    const unsigned perByte = fourBit ? 1 : 0;  // the shift from indices to bytes, rounded up
    std::size_t p = 0;
    std::uint64_t x = 0, y = 0;
    while (y < height) {
        if (!there(p + 2))
            return Quick::Unusual;
        const std::size_t first = data[p];
        const std::size_t second = data[p + 1];
        if ((first != 0) | (second > 2)) {
            // An encoded run of `first` pixels, or an absolute run of
            // `second` indices and its padding: one or the other chosen
            // by a mask, not a branch, since the two come mixed in no order
            // that a processor could guess.
            const std::size_t run = std::size_t {0} - static_cast<std::size_t>(first != 0);  // all ones for a run
            std::size_t end = p + 2 + ((second + perByte) >> perByte);
            end += (end + odd) & 1;
            x += (first & run) | (second & ~run);
            const std::size_t next = ((p + 2) & run) | (end & ~run);
            if (x > width)
                return Quick::LeavesARow;
            if (!there(next))
                return Quick::Unusual;  // the data ends inside the run or before its padding
            p = next;
            continue;
        }
        p += 2;
        switch (second) {
        case 0:
            x = 0;
            ++y;
            if (y < height)
                starts[static_cast<std::size_t>(y)] = RowStart {p, x};
            break;
        case 1:
            return Quick::Scanned;
        case 2: {
            if (!there(p + 2))
                return Quick::Unusual;
            const std::uint64_t dx = data[p];
            const std::uint64_t dy = data[p + 1];
            p += 2;
            if ((y + dy) * width + x + dx > width * height)
                return Quick::Unusual;
            x += dx;
            y += dy;
            if (dy > 0 && y < height)
                starts[static_cast<std::size_t>(y)] = RowStart {p, x};
            break;
        }
        }
    }
    return Quick::Scanned;
}

}  // namespace

bool ScanRows(const std::uint8_t* data, std::size_t size, std::uint64_t parity, const PixelLayout& layout, bool fourBit,
              std::vector<RowStart>& starts, std::vector<Warning>& warnings)
{
    struct AllThere final : ArrivingData {
        const std::uint8_t* data;
        std::size_t size;
        AllThere(const std::uint8_t* d, std::size_t s)
            : data(d)
            , size(s)
        {
        }
        const std::uint8_t* Data() const override { return data; }
        std::size_t WaitFor(std::size_t) override { return size; }
    } all(data, size);
    return ScanRows(all, parity, layout, fourBit, starts, warnings);
}

bool ScanRows(ArrivingData& source, std::uint64_t parity, const PixelLayout& layout, bool fourBit,
              std::vector<RowStart>& starts, std::vector<Warning>& warnings)
{
    // Notes where each row is entered and whether each store keeps within
    // its row.
    struct Scan {
        std::vector<RowStart>& starts;
        std::vector<Warning>& warnings;
        std::uint64_t width;
        bool withinRows = true;

        void Fill(const Cursor& at, std::uint64_t, std::uint64_t, std::uint64_t n, unsigned, unsigned)
        {
            withinRows = withinRows && at.x + n <= width;
        }
        void Copy(const Cursor& at, std::uint64_t, std::uint64_t, std::uint64_t n, const std::uint8_t*)
        {
            withinRows = withinRows && at.x + n <= width;
        }
        bool Enter(const Cursor& at, std::uint64_t offset)
        {
            if (at.y < starts.size())
                starts[static_cast<std::size_t>(at.y)] = RowStart {offset, at.x};
            return withinRows;
        }
        void Warn(WarningCode code, std::uint64_t at, std::uint64_t of) { warnings.push_back(Warning {code, at, of}); }
    } scan {starts, warnings, layout.width};
    starts.assign(layout.height, RowStart {});
    warnings.clear();
    if (!starts.empty())
        starts[0] = RowStart {0, 0};
    switch (QuickScan(source, parity, layout, fourBit, starts)) {
    case Quick::Scanned:
        return true;
    case Quick::LeavesARow:
        return false;
    case Quick::Unusual:
        break;
    }
    // From the start again, the rows' starts afresh, once every byte is
    // there.
    const std::size_t size = source.WaitFor(std::numeric_limits<std::size_t>::max());
    starts.assign(layout.height, RowStart {});
    if (!starts.empty())
        starts[0] = RowStart {0, 0};
    ByteReader in(source.Data(), size);
    Cursor at;
    WalkRle(in, parity, layout, fourBit, at, scan);
    return scan.withinRows;
}

void DecodeRow(const std::uint8_t* data, std::size_t size, std::uint64_t parity, const PixelLayout& layout,
               bool fourBit, const PaletteTable& colours, const RowStart& start, std::uint64_t y, std::uint8_t* dst)
{
    std::memset(dst, 0, std::size_t {layout.width} * 4);
    if (start.offset == RowStart::kNone || start.offset > size)
        return;
    // Stores the row's pixels, and stops where a command leaves the row.
    // The scan found every store within its row; each is cut at the row's
    // end all the same, so that no store can pass it.
    struct Row {
        std::uint8_t* dst;
        const PaletteTable& colours;
        bool fourBit;
        std::uint64_t width;

        std::uint64_t InRow(const Cursor& at, std::uint64_t n) const
        {
            return at.x < width ? std::min(n, width - at.x) : 0;
        }
        void Fill(const Cursor& at, std::uint64_t start, std::uint64_t end, std::uint64_t, unsigned even, unsigned odd)
        {
            std::uint8_t* p = dst + 4 * at.x;
            const std::uint64_t n = InRow(at, end - start);
            for (std::uint64_t k = 0; k < n; ++k)
                std::memcpy(p + 4 * k, colours.rgba[(k & 1) ? odd : even], 4);
        }
        void Copy(const Cursor& at, std::uint64_t start, std::uint64_t end, std::uint64_t, const std::uint8_t* run)
        {
            std::uint8_t* p = dst + 4 * at.x;
            const std::uint64_t n = InRow(at, end - start);
            for (std::uint64_t k = 0; k < n; ++k)
                std::memcpy(p + 4 * k, colours.rgba[RunIndex(run, k, fourBit)], 4);
        }
        bool Enter(const Cursor&, std::uint64_t) { return false; }
        void Warn(WarningCode, std::uint64_t, std::uint64_t) { }
    } row {dst, colours, fourBit, layout.width};
    const std::size_t offset = static_cast<std::size_t>(start.offset);
    ByteReader in(data + offset, size - offset);
    Cursor at {start.x, y};
    WalkRle(in, parity + offset, layout, fourBit, at, row);
}

}  // namespace rle
