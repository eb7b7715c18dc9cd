// The rows of a large picture that Load did not decode into a store, so
// that the header is written as the rows are decoded: an uncompressed
// picture's rows left in its file, or a run-length picture's data, held
// with where each row's commands start. The header writer's thread reads
// a run of rows at a time in display order (for a bottom-up file, from its
// end back), and the thread that formats the run decodes it into memory of
// its own first. Anything else that reads the pixels has the image settle
// them into its store.
#ifndef BMP332_BITMAP_DEFERRED_ROWS_H
#define BMP332_BITMAP_DEFERRED_ROWS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "bitmap.h"
#include "pixel_store.h"
#include "platform/input_file.h"
#include "rle_walk.h"

class DeferredRows {
public:
    // Pictures from this many pixels, of rows of at most kMaxWidth pixels,
    // are left in their file.
    static constexpr std::uint64_t kMinPixels = std::uint64_t {1} << 18;
    static constexpr std::uint32_t kMaxWidth = std::uint32_t {1} << 16;
    // Run-length pictures of at most this many rows (each row's start is
    // kept).
    static constexpr std::uint32_t kMaxRunLengthRows = std::uint32_t {1} << 20;

    // The rows of `layout` at `dataOffset` in the file, which Load checked
    // to hold every one of them, decoded by `decode`.
    DeferredRows(const PixelLayout& layout, std::uint64_t dataOffset, RowDecoder decode, RowOrder order);
    // The rows of run-length `data` (`size` bytes: the file's from
    // `dataOffset` on), whose commands for stored row y start at starts[y]
    // (none for a row no command reaches), each within its row.
    DeferredRows(const PixelLayout& layout, std::uint64_t dataOffset, std::unique_ptr<PixelStore> data,
                 std::size_t size, std::vector<rle::RowStart> starts, const PaletteTable& colours, bool fourBit,
                 RowOrder order);
    DeferredRows(const DeferredRows&) = delete;
    DeferredRows& operator=(const DeferredRows&) = delete;

    // The file the rows are read from, kept open as long as they are left.
    void Own(std::unique_ptr<InputFile> file) { file_ = std::move(file); }

    // The stored rows (as the file orders them) that display rows [first,
    // first + rows) are: the first of them, the rest following.
    std::uint32_t StoredFirst(std::uint32_t first, std::uint32_t rows) const
    {
        return order_ == RowOrder::TopDown ? first : layout_.height - first - rows;
    }

    bool TopDown() const { return order_ == RowOrder::TopDown; }
    // The bytes of a stored row in the file, padding included.
    std::size_t Stride() const { return layout_.stride; }

    // The file's bytes of stored rows [stored, stored + rows) into `raw`,
    // and how many of them the file supplied (all, unless it was cut since
    // Load looked); false when reading failed, error() saying why. On any
    // thread: threads read side by side where the system lets them.
    bool Read(std::uint32_t stored, std::uint32_t rows, std::vector<std::uint8_t>& raw, std::size_t& got);
    // Decodes stored rows [stored, stored + rows), which Read read, into
    // `dst`, 4 bytes a pixel; the pixels the file no longer supplied are
    // (0, 0, 0, 0). On any thread.
    void Decode(std::uint32_t stored, const std::uint8_t* raw, std::size_t got, std::uint32_t rows,
                std::uint8_t* dst) const;
    // The same for row `stored + k` alone.
    void DecodeOne(std::uint32_t stored, const std::uint8_t* raw, std::size_t got, std::uint32_t k,
                   std::uint8_t* dst) const
    {
        const std::size_t at = std::size_t {k} * layout_.stride;
        Decode(stored + k, raw + (at < got ? at : 0), at < got ? got - at : 0, 1, dst);
    }

    // Reads and decodes every row into `store`, or hands each run of rows
    // decoded to `visit` (the pixels, the first stored row, the rows); false
    // when reading failed or memory ran out, error() saying why.
    bool DecodeAll(std::uint8_t* store);
    bool Visit(const std::function<void(const std::uint8_t*, std::uint32_t, std::uint32_t)>& visit);

    const Error& error() const { return error_; }

private:
    bool EachRun(const std::function<std::uint8_t*(std::uint32_t, std::uint32_t)>& where,
                 const std::function<void(const std::uint8_t*, std::uint32_t, std::uint32_t)>& done);

    PixelLayout layout_;
    std::uint64_t dataOffset_;
    RowDecoder decode_;
    // Run-length rows (decode_ empty).
    std::unique_ptr<PixelStore> rle_;
    std::size_t rleSize_ = 0;
    std::vector<rle::RowStart> starts_;
    PaletteTable colours_ {};
    bool fourBit_ = false;
    RowOrder order_;
    std::unique_ptr<InputFile> file_;
    std::mutex reading_;  // held by a read for error_
    Error error_;
};

#endif
