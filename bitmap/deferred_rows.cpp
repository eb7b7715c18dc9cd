/*
 * Turns the stored rows of a picture into 4-byte pixels on demand, a run of rows at a time. Read
 * fetches a run's bytes and Decode converts them; the two are separate so that several threads can
 * do both with buffers of their own. An empty decode_ marks the run-length form, for which Read
 * fetches nothing and Decode works from the held data. DecodeAll and Visit go through EachRun,
 * which takes the runs in stored order on the calling thread. The first read failure stays in
 * error_ and makes every later Read return false.
 */
#include "deferred_rows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

DeferredRows::DeferredRows(const PixelLayout& layout, std::uint64_t dataOffset, RowDecoder decode, RowOrder order)
    : layout_(layout)
    , dataOffset_(dataOffset)
    , decode_(std::move(decode))
    , order_(order)
{
}

// Leaves decode_ empty, which is what Read and Decode test to take the run-length path.
DeferredRows::DeferredRows(const PixelLayout& layout, std::uint64_t dataOffset, std::unique_ptr<PixelStore> data,
                           std::size_t size, std::vector<rle::RowStart> starts, const PaletteTable& colours,
                           bool fourBit, RowOrder order)
    : layout_(layout)
    , dataOffset_(dataOffset)
    , rle_(std::move(data))
    , rleSize_(size)
    , starts_(std::move(starts))
    , colours_(colours)
    , fourBit_(fourBit)
    , order_(order)
{
}

bool DeferredRows::Read(std::uint32_t stored, std::uint32_t rows, std::vector<std::uint8_t>& raw, std::size_t& got)
{
    got = 0;
    if (!decode_) {
        const std::lock_guard<std::mutex> lock(reading_);
        return !error_;  // run-length rows are held already
    }
    const std::size_t bytes = std::size_t {rows} * layout_.stride;
    // Only ever grows, so a caller can pass the same buffer for run after run.
    if (raw.size() < bytes)
        raw.resize(bytes);
    // Threads read side by side; the first failure is kept.
    int failure = 0;
    // Done before the lock is taken, so that one slow read does not hold up the others.
    if (file_ != nullptr)
        got = file_->ReadAt(dataOffset_ + std::uint64_t {stored} * layout_.stride, raw.data(), bytes, failure);
    const std::lock_guard<std::mutex> lock(reading_);
    // An earlier failure, perhaps another thread's, fails this read too, even if its own bytes
    // arrived.
    if (error_)
        return false;
    if (failure == ENOMEM)
        error_ = Error::Size(ErrorCode::OutOfMemory, layout_.width, layout_.height);
    else if (failure != 0)
        error_ = Error::System(ErrorCode::ReadInput, failure > 0 ? failure : 0);
    return !error_;
}

void DeferredRows::Decode(std::uint32_t stored, const std::uint8_t* raw, std::size_t got, std::uint32_t rows,
                          std::uint8_t* dst) const
{
    const std::size_t stride = layout_.stride;
    const std::size_t rowBytes = std::size_t {layout_.width} * 4;
    if (!decode_) {
        for (std::uint32_t k = 0; k < rows; ++k)
            rle::DecodeRow(rle_->data(), rleSize_, dataOffset_, layout_, fourBit_, colours_, starts_[stored + k],
                           std::uint64_t {stored} + k, dst + k * rowBytes);
        return;
    }
    for (std::uint32_t k = 0; k < rows; ++k) {
        const std::size_t at = std::size_t {k} * stride;
        std::uint8_t* row = dst + k * rowBytes;
        // A row the file cut short holds only the pixels it supplies whole.
        const std::size_t bytes = at < got ? std::min(stride, got - at) : 0;
        // With 24 bits a pixel, width 10 and stride 32, got = 40 leaves row 1 with 8 bytes: 64 /
        // 24 gives 2 whole pixels, and the other 8 are zeroed. The cap at the width keeps row
        // padding from counting as pixels.
        const std::size_t whole = std::min<std::size_t>(bytes * 8 / layout_.bitCount, layout_.width);
        if (whole > 0)
            decode_(raw + at, whole, row);
        std::memset(row + whole * 4, 0, rowBytes - whole * 4);
    }
}

bool DeferredRows::EachRun(const std::function<std::uint8_t*(std::uint32_t, std::uint32_t)>& where,
                           const std::function<void(const std::uint8_t*, std::uint32_t, std::uint32_t)>& done)
{
    // Runs of about 256 KiB of the file.
    const std::uint32_t height = layout_.height;
    // A stride of 3000 gives runs of 87 rows; one above 256 KiB would give 0, hence the minimum of
    // 1, without which the loop would not advance.
    const std::uint32_t run = static_cast<std::uint32_t>(
        std::max<std::size_t>(1, std::min<std::size_t>(height, (256 * 1024) / layout_.stride)));
    std::vector<std::uint8_t> raw;
    try {
        raw.resize(std::size_t {run} * layout_.stride);
        for (std::uint32_t stored = 0; stored < height; stored += run) {
            const std::uint32_t rows = std::min(run, height - stored);
            std::size_t got = 0;
            if (!Read(stored, rows, raw, got))
                return false;
            std::uint8_t* dst = where(stored, rows);
            Decode(stored, raw.data(), got, rows, dst);
            done(dst, stored, rows);
        }
    } catch (const std::bad_alloc&) {
        // Reached also when `where` or `done` runs out of memory, as Visit's resize may.
        error_ = Error::Size(ErrorCode::OutOfMemory, layout_.width, layout_.height);
        return false;
    }
    return true;
}

bool DeferredRows::DecodeAll(std::uint8_t* store)
{
    const std::size_t rowBytes = std::size_t {layout_.width} * 4;
    // Rows land in stored order, so a bottom-up picture's last display row comes first in `store`.
    return EachRun([&](std::uint32_t stored, std::uint32_t) { return store + stored * rowBytes; },
                   [](const std::uint8_t*, std::uint32_t, std::uint32_t) {});
}

bool DeferredRows::Visit(const std::function<void(const std::uint8_t*, std::uint32_t, std::uint32_t)>& visit)
{
    std::vector<std::uint8_t> pixels;
    const std::size_t rowBytes = std::size_t {layout_.width} * 4;
    return EachRun(
        [&](std::uint32_t, std::uint32_t rows) {
            // One buffer serves every run, so the pixels handed to `visit` hold only during that
            // call.
            pixels.resize(rows * rowBytes);
            return pixels.data();
        },
        visit);
}
