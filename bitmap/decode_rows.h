// The rows of an uncompressed picture, read from the file and decoded
// into the store: one after the other for a small picture; for a large one
// a batch of rows at a time, each batch decoded on a thread while the next
// is read. Either way the rows end where the file ends, with the same
// warning.
#ifndef BMP332_BITMAP_DECODE_ROWS_H
#define BMP332_BITMAP_DECODE_ROWS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "bitmap.h"
#include "byte_reader.h"
#include "platform/ordered_work.h"

namespace decode_rows {

// Pictures from this many pixels are decoded on several threads, where
// there are several cores.
constexpr std::int64_t kParallelPixels = std::int64_t {1} << 18;
constexpr unsigned kThreads = 4;
constexpr std::size_t kBatchBytes = 256 * 1024;  // of the file, read at once

}  // namespace decode_rows

template <typename DecodeRow>
void CBitmap::DecodeRows(ByteReader& in, const PixelLayout& layout, std::uint8_t* rowBuffer, const DecodeRow& decode)
{
    using namespace decode_rows;
    const std::uint32_t width = layout.width;
    const std::uint32_t height = layout.height;
    const std::size_t stride = layout.stride;
    const std::uint16_t bits = layout.bitCount;
    std::uint8_t* const store = pixels;
    auto rowAt = [store, width](std::uint32_t r) { return store + static_cast<std::size_t>(r) * width * 4; };
    // Row r of which the file supplies `got` bytes (fewer than the stride:
    // the file ends in it); only pixels whose bits it supplies in full are
    // set. A file that ends in a row's padding holds that row's pixels,
    // and the next row is the first that misses any.
    auto lastRow = [&](std::uint32_t r, const std::uint8_t* row, std::size_t got) {
        const std::size_t n = WholePixels(got, bits, width);
        if (n < width)
            Warn(WarningCode::ShortPixelData, std::uint64_t {r} + 1, height);
        else if (r + 1 < height)
            Warn(WarningCode::ShortPixelData, std::uint64_t {r} + 2, height);
        decode(row, n, rowAt(r));
    };

    // Batches hold whole rows: a row longer than a batch is read alone.
    const unsigned threads =
        pixelCount >= kParallelPixels && stride <= kBatchBytes ? OrderedWork::Threads(kThreads) : 0;
    const std::size_t rowsPerBatch = std::max<std::size_t>(1, kBatchBytes / stride);
    std::vector<std::vector<std::uint8_t>> batches;
    try {
        if (threads > 0)
            batches.assign(threads + 2, std::vector<std::uint8_t>(rowsPerBatch * stride));
    } catch (const std::bad_alloc&) {
        batches.clear();  // one row at a time, in the memory there is
    }
    if (batches.empty()) {
        for (std::uint32_t r = 0; r < height; ++r) {
            // Rows that lie in the reader's buffer are decoded where they are.
            std::size_t got = 0;
            const std::uint8_t* row = in.ReadBlock(rowBuffer, stride, got);
            if (got < stride) {
                lastRow(r, row, got);
                break;  // later rows stay zero
            }
            decode(row, width, rowAt(r));
        }
        return;
    }

    OrderedWork work(threads);
    std::size_t filled = 0;  // batches read so far; batch k is batches[k % size]
    for (std::uint32_t r = 0; r < height;) {
        const std::uint32_t rows = static_cast<std::uint32_t>(std::min<std::size_t>(rowsPerBatch, height - r));
        // A batch's memory is used again once its rows are decoded.
        if (work.Started() == batches.size())
            work.WaitOldest();
        std::uint8_t* batch = batches[filled++ % batches.size()].data();
        const std::size_t got = in.Read(batch, rows * stride);
        const std::uint32_t whole = static_cast<std::uint32_t>(got / stride);
        work.Start([&decode, &rowAt, batch, stride, width, r, whole]() {
            for (std::uint32_t k = 0; k < whole; ++k)
                decode(batch + k * stride, width, rowAt(r + k));
        });
        if (whole < rows) {
            lastRow(r + whole, batch + std::size_t {whole} * stride, got - std::size_t {whole} * stride);
            break;
        }
        r += rows;
    }
}

#endif
