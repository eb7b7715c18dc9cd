// The C header: a comment line, the declaration, the prologue (8, height,
// width) and one RGB 3-3-2 byte per pixel, the picture's top row first, one
// line per row. Rows are formatted from a table into a large buffer that is
// written in big blocks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bitmap.h"
#include "c_text.h"
#include "deferred_rows.h"
#include "dither.h"
#include "row_ditherer.h"
#include "platform/byte_sink.h"
#include "platform/ordered_work.h"

namespace {

using namespace c_text;

// The RGB 3-3-2 byte of a stored pixel: red bits 7-5, green bits 4-2,
// blue bits 1-0, from the pixel's bytes red, green, blue read as one
// little-endian word.
inline unsigned Rgb332(const std::uint8_t* p)
{
    const std::uint32_t v = LoadLE32(p);
    return (v & 0xE0u) | ((v >> 11) & 0x1Cu) | ((v >> 22) & 0x03u);
}

// The prologue holds the height and width in byte elements.
constexpr std::uint32_t kPrologueLimit = 255;

// The array's name and the names made from it, worked out once for all
// the files of a run: the prefix of the size macros is the name
// upper-cased.
struct ArrayNames {
    explicit ArrayNames(const std::string& name)
        : array(name)
        , prefix(name)
    {
        for (char& c : prefix) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        size = prefix + "_SIZE";
    }
    std::string array;
    std::string prefix;  // NAME
    std::string size;  // NAME_SIZE
};

// The codes of the picture's rows in display order (the picture's top row
// first: the last stored row of a bottom-up file, the first of a top-down
// one, as the reader decided), without dithering: each row's own, so any
// thread can work out any row.
class PlainCodes {
public:
    PlainCodes(const CBitmap& image, const HeaderOptions& options)
        : image_(image)
        , keyed_(options.transparent.has_value())
        // Codes are worked out in RRRGGGBB order, the key too, and placed
        // in the layout last.
        , key_(keyed_ ? FromLayout(*options.transparent, options.layout) : 0)
        , substitute_(keyed_ ? KeySubstitute(key_, options.levels) : 0)
        , relayout_(options.layout != ByteLayout::RRRGGGBB)
    {
        for (unsigned code = 0; code < 256; ++code)
            placed_[code] = ToLayout(static_cast<std::uint8_t>(code), options.layout);
    }

    const std::uint8_t* StoredRow(std::uint32_t i) const
    {
        const std::uint32_t height = image_.Height();
        const std::uint32_t r = image_.rowOrder == RowOrder::TopDown ? i : height - 1 - i;
        return image_.pixels + static_cast<std::size_t>(r) * image_.Width() * 4;
    }

    // Row i's codes, Width() of them, into `codes`.
    void Row(std::uint32_t i, std::uint8_t* codes) const { RowOf(StoredRow(i), codes); }

    // The codes of a row of pixels, 4 bytes each, Width() of them.
    void RowOf(const std::uint8_t* src, std::uint8_t* codes) const
    {
        const std::size_t width = image_.Width();
        // A loop compilers vectorise.
        for (std::size_t c = 0; c < width; ++c)
            codes[c] = static_cast<std::uint8_t>(Rgb332(src + 4 * c));
        if (keyed_)
            KeyRow(src, codes, width, key_, substitute_);
        Place(codes, width);
    }

    // Codes worked out in RRRGGGBB order placed in the layout.
    void Place(std::uint8_t* codes, std::size_t count) const
    {
        if (!relayout_)
            return;
        for (std::size_t c = 0; c < count; ++c)
            codes[c] = placed_[codes[c]];
    }

    bool Keyed() const { return keyed_; }
    bool Relayout() const { return relayout_; }
    std::uint8_t Key() const { return key_; }

private:
    const CBitmap& image_;
    const bool keyed_;
    const std::uint8_t key_;
    const std::uint8_t substitute_;
    const bool relayout_;
    std::uint8_t placed_[256];
};

// Whether the picture has rows of pixels to write: in its store, or left
// in the file. A picture without columns has neither.
bool HasRows(const CBitmap& image)
{
    return image.pixels != nullptr || image.Deferred() != nullptr;
}

// Whether the rows' codes are each row's own: not dithered, which carries
// each row's errors into the next.
bool RowsIndependent(const CBitmap& image, const HeaderOptions& options)
{
    return !options.dither || !HasRows(image);
}

// The picture's rows of pixels, 4 bytes each, asked for in display order:
// from the store, or from the rows left in the file, a window of rows at a
// time, the next window read and decoded on a thread of its own (where
// there are several cores) while this one is used. Windows hold a whole
// number of `band` rows, so that rows asked for a band at a time lie in
// one. Rows the file cannot supply are zero (the rows' error() says why).
class DisplayRows {
public:
    DisplayRows(const CBitmap& image, unsigned band)
        : image_(image)
        , deferred_(image.Deferred())
        , work_(deferred_ != nullptr ? OrderedWork::Threads(1) : 0)
    {
        if (deferred_ == nullptr)
            return;
        const std::size_t rowBytes = std::size_t {image.Width()} * 4;
        const std::size_t bands = std::max<std::size_t>(1, kWindowBytes / (rowBytes * band));
        rows_ = static_cast<std::uint32_t>(std::min<std::size_t>(bands * band, image.Height()));
        for (Window& w : windows_)
            w.pixels.resize(rows_ * rowBytes);
    }
    DisplayRows(const DisplayRows&) = delete;
    DisplayRows& operator=(const DisplayRows&) = delete;

    const std::uint8_t* Row(std::uint32_t i)
    {
        const std::uint32_t height = image_.Height();
        if (deferred_ == nullptr) {
            const std::uint32_t r = image_.rowOrder == RowOrder::TopDown ? i : height - 1 - i;
            return image_.pixels + static_cast<std::size_t>(r) * image_.Width() * 4;
        }
        Window* w = &windows_[current_];
        if (!w->Holds(i)) {
            current_ ^= 1;
            w = &windows_[current_];
            if (work_.Started() > 0)
                work_.WaitOldest();  // the window read ahead
            if (!w->Holds(i))
                Fill(*w, i / rows_ * rows_);
            // The next window while this one is used.
            const std::uint32_t next = w->first + w->count;
            if (next < height) {
                Window& ahead = windows_[current_ ^ 1];
                work_.Start([this, &ahead, next]() { Fill(ahead, next); });
            }
        }
        const std::uint32_t k = deferred_->TopDown() ? i - w->first : w->first + w->count - 1 - i;
        return w->pixels.data() + static_cast<std::size_t>(k) * image_.Width() * 4;
    }

private:
    static constexpr std::size_t kWindowBytes = 256 * 1024;  // of pixels

    // Display rows [first, first + count), in the file's order of rows.
    struct Window {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::vector<std::uint8_t> raw;
        std::vector<std::uint8_t> pixels;
        bool Holds(std::uint32_t i) const { return i >= first && i - first < count; }
    };

    void Fill(Window& w, std::uint32_t first)
    {
        const std::uint32_t count = std::min(rows_, image_.Height() - first);
        std::size_t got = 0;
        deferred_->Read(deferred_->StoredFirst(first, count), count, w.raw, got);
        deferred_->Decode(deferred_->StoredFirst(first, count), w.raw.data(), got, count, w.pixels.data());
        w.first = first;
        w.count = count;
    }

    const CBitmap& image_;
    DeferredRows* const deferred_;
    std::uint32_t rows_ = 0;  // a window's
    Window windows_[2];
    unsigned current_ = 0;
    OrderedWork work_;  // last, so that it waits for its job before the windows go
};

// Threads that dither bands side by side, for rows of `width` pixels: a
// few, while the memory of the bands under way stays small.
unsigned DitherThreads(std::uint32_t width)
{
    constexpr unsigned kMost = 8;
    constexpr std::size_t kBandsBytes = 8u << 20;  // the pixels and bytes of the bands under way, at most
    const std::size_t bandBytes = std::size_t {width} * 4 * Ditherer::kMaxRows;
    const std::size_t fit = kBandsBytes / (2 * bandBytes);
    const unsigned threads = OrderedWork::Threads(kMost);
    return fit >= 2 ? static_cast<unsigned>(std::min<std::size_t>(threads, fit)) : 0;
}

// Hands the codes of every row to `rows`, in display order: rows.Row(codes,
// count), a byte a pixel. A picture without a store hands over empty rows.
// False as soon as `rows` fails.
template <typename RowSink> bool ForEachRow(const CBitmap& image, const HeaderOptions& options, RowSink& rows)
{
    const std::uint32_t height = image.Height();
    const std::uint32_t width = image.Width();
    const PlainCodes plain(image, options);
    const bool hasRows = HasRows(image);
    if (!hasRows || !options.dither) {
        std::vector<std::uint8_t> codes(hasRows ? width : 0);
        DisplayRows source(image, 1);
        for (std::uint32_t i = 0; i < height; ++i) {
            if (!hasRows) {
                if (!rows.Row(nullptr, 0))
                    return false;
                continue;
            }
            plain.RowOf(source.Row(i), codes.data());
            if (!rows.Row(codes.data(), width))
                return false;
        }
        return true;
    }

    // Dithered: in order, each row's errors carried into the next.
    if (plain.Keyed() || options.levels != ShownLevels::Repeated()) {
        RowDitherer ditherer(width, options.levels,
                             plain.Keyed() ? std::optional<std::uint8_t>(plain.Key()) : std::nullopt);
        std::vector<std::uint8_t> codes(width);
        DisplayRows source(image, 1);
        for (std::uint32_t i = 0; i < height; ++i) {
            ditherer.DitherRow(source.Row(i), codes.data());
            plain.Place(codes.data(), width);
            if (!rows.Row(codes.data(), width))
                return false;
        }
        return true;
    }
    // The ditherer's own rows are handed over as they are, or copied to be
    // placed in another layout.
    std::vector<std::uint8_t> placed(plain.Relayout() ? width : 0);
    auto hand = [&](const std::uint8_t* codes) {
        if (!plain.Relayout())
            return rows.Row(codes, width);
        std::memcpy(placed.data(), codes, width);
        plain.Place(placed.data(), width);
        return rows.Row(placed.data(), width);
    };
    // The ditherer works out a band of rows at once, several side by side
    // where it has threads; each band's codes are handed over once it is
    // finished, oldest first. Rows still in the file are read and decoded
    // by the band's thread first, a band at a time.
    Ditherer ditherer(width, height, DitherThreads(width));
    const unsigned band = ditherer.BandRows();
    DeferredRows* const deferred = image.Deferred();
    struct BandPixels {
        std::vector<std::uint8_t> raw;
        std::size_t rawBytes = 0;
        // Not set before the band's thread decodes into it, so that its
        // memory is first touched there.
        std::unique_ptr<std::uint8_t[]> pixels;
    };
    std::vector<BandPixels> bandPixels(deferred != nullptr ? ditherer.BandsAtOnce() : 0);
    std::uint32_t handed = 0;
    auto handOldest = [&]() {
        ditherer.FinishBand();
        const std::uint32_t count = std::min<std::uint32_t>(band, height - handed);
        for (std::uint32_t k = 0; k < count; ++k) {
            if (!hand(ditherer.Codes(k)))
                return false;
        }
        handed += count;
        return true;
    };
    const std::size_t rowBytes = std::size_t {width} * 4;
    for (std::uint32_t i = 0, b = 0; i < height; i += band, ++b) {
        if (ditherer.BandsUnderWay() == ditherer.BandsAtOnce() && !handOldest())
            return false;
        const std::uint32_t count = std::min<std::uint32_t>(band, height - i);
        const std::uint8_t* bandRows[Ditherer::kMaxRows];
        std::function<void()> decode;
        if (deferred != nullptr) {
            // The band's rows in the file's order, read and decoded on the
            // band's thread: this thread only hands codes over.
            BandPixels* const p = &bandPixels[b % bandPixels.size()];
            const std::uint32_t stored = deferred->StoredFirst(i, count);
            if (!p->pixels)
                p->pixels.reset(new std::uint8_t[band * rowBytes]);
            for (std::uint32_t k = 0; k < count; ++k)
                bandRows[k] = p->pixels.get() + (deferred->TopDown() ? k : count - 1 - k) * rowBytes;
            decode = [p, deferred, stored, count]() {
                deferred->Read(stored, count, p->raw, p->rawBytes);  // a failure leaves the rows zero
                deferred->Decode(stored, p->raw.data(), p->rawBytes, count, p->pixels.get());
            };
        } else {
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t r = image.rowOrder == RowOrder::TopDown ? i + k : height - 1 - (i + k);
                bandRows[k] = image.pixels + static_cast<std::size_t>(r) * rowBytes;
            }
        }
        ditherer.StartBand(bandRows, count, decode);
        // Bands worked out are handed over as soon as they are, not only
        // when every thread has one: the first text is made sooner.
        while (ditherer.OldestWorkedOut()) {
            if (!handOldest())
                return false;
        }
    }
    while (ditherer.BandsUnderWay() > 0) {
        if (!handOldest())
            return false;
    }
    return true;
}

const ElementTable& Elements()
{
    static const ElementTable table;
    return table;
}

const EscapeTable& Escapes()
{
    static const EscapeTable table;
    return table;
}

// The codes a thread formats at once: whole rows, about 384 KiB of list
// text.
constexpr std::size_t kRunCodes = std::size_t {1} << 16;

// Rows formatted side by side. The codes of a run of rows are gathered
// here in the rows' order (a ditherer's rows can only come in order), a
// thread formats the run with the row writer's own code, and the runs'
// texts are handed to the sink in order: the text is the one a single
// thread writes. A few runs are under way at a time, so memory stays
// bounded by the threads, not the picture.
template <template <typename> class RowWriter, typename Table> class ParallelRows {
public:
    // Runs of `rowsPerRun` rows (0: about kRunCodes codes).
    ParallelRows(BlockWriter& out, const Table& table, std::size_t width, unsigned threads, std::size_t rowsPerRun = 0)
        : out_(out)
        , table_(table)
        , width_(width)
        , rowsPerRun_(rowsPerRun > 0 ? rowsPerRun : std::max<std::size_t>(1, kRunCodes / width))
        , runs_(Runs(threads))
        , work_(threads)
    {
        // Each run's memory is taken when the run is first used, on its
        // own thread where it can be: the first text is under way sooner.
    }
    ParallelRows(const ParallelRows&) = delete;
    ParallelRows& operator=(const ParallelRows&) = delete;

    // The runs under way at most, with `threads` threads.
    static std::size_t Runs(unsigned threads) { return std::size_t {threads} + 2; }

    // Each row is `width` codes.
    bool Row(const std::uint8_t* codes, std::size_t count)
    {
        Run& run = runs_[started_ % runs_.size()];
        run.codes.resize(rowsPerRun_ * width_);
        std::memcpy(run.codes.data() + run.rows * width_, codes, count);
        if (++run.rows == rowsPerRun_)
            return Start();
        return true;
    }

    // Every row of `plain`, each run's codes worked out by its thread as
    // well. Rows still in the file (`deferred`, or null) are read here, a
    // run at a time in display order, and decoded by the run's thread
    // first; false when reading them failed too (deferred->error() says
    // why).
    bool AllRows(const PlainCodes& plain, std::uint32_t height, DeferredRows* deferred)
    {
        for (std::uint32_t first = 0; first < height; first += static_cast<std::uint32_t>(rowsPerRun_)) {
            Run& run = runs_[started_ % runs_.size()];
            run.rows = std::min<std::size_t>(rowsPerRun_, height - first);
            run.first = first;
            run.plain = &plain;
            run.deferred = deferred;
            if (deferred != nullptr) {
                const std::uint32_t rows = static_cast<std::uint32_t>(run.rows);
                if (!deferred->Read(deferred->StoredFirst(first, rows), rows, run.raw, run.rawBytes))
                    return false;
            }
            if (!Start())
                return false;
        }
        return Finish();
    }

    // Every row of the picture dithered: each run's thread works out its
    // bands with `ditherer`, whose slots are the runs (Runs(), a run's
    // rows a whole number of its bands), each band once the band above
    // has got far enough, and formats their codes. Rows still in the file
    // are read by the run's thread: a failed read leaves them zero, and
    // the rows' error() says why.
    bool AllDitheredRows(Ditherer& ditherer, const PlainCodes& plain, std::uint32_t height, DeferredRows* deferred)
    {
        for (std::uint32_t first = 0; first < height; first += static_cast<std::uint32_t>(rowsPerRun_)) {
            Run& run = runs_[started_ % runs_.size()];
            run.rows = std::min<std::size_t>(rowsPerRun_, height - first);
            run.first = first;
            run.plain = &plain;
            run.ditherer = &ditherer;
            run.deferred = deferred;
            if (deferred != nullptr) {
                // Taken here, where running out of memory stops the
                // writing: a band's job must run to its end, since the
                // next one waits for it. First touched by the job.
                if (!run.bandPixels)
                    run.bandPixels.reset(new std::uint8_t[std::size_t {ditherer.BandRows()} * width_ * 4]);
                if (run.raw.size() < run.rows * deferred->Stride())
                    run.raw.resize(run.rows * deferred->Stride());
            }
            if (plain.Relayout())
                run.codes.resize(width_);
            if (!Start())
                return false;
        }
        return Finish();
    }

    // Hands over the runs still under way; false when the sink failed.
    bool Finish()
    {
        if (runs_[started_ % runs_.size()].rows > 0 && !Start())
            return false;
        while (handed_ < started_) {
            if (!HandOldest())
                return false;
        }
        return true;
    }

private:
    struct Run {
        std::vector<std::uint8_t> codes;
        std::size_t rows = 0;
        const PlainCodes* plain = nullptr;  // works out the codes of rows first, first + 1, ...
        std::uint32_t first = 0;
        // Rows left in the file: their bytes (`raw`, rawBytes of them),
        // which the run's thread decodes into `pixels` first.
        DeferredRows* deferred = nullptr;
        std::vector<std::uint8_t> raw;
        std::size_t rawBytes = 0;
        std::vector<std::uint8_t> pixels;
        // Dithered runs: the ditherer, and the pixels of one band of rows
        // left in the file.
        Ditherer* ditherer = nullptr;
        std::unique_ptr<std::uint8_t[]> bandPixels;
        TextArea text;
        bool outOfMemory = false;
    };

    // A dithered run's job: every band is worked out, even where its text
    // cannot be made, since the next run's first band waits for the last.
    void DitherRun(Run& run)
    {
        bool formatting = true;
        try {
            run.text.Clear(RowWriter<TextArea>::Bound(width_, rowsPerRun_));
        } catch (const std::bad_alloc&) {
            formatting = false;
        }
        RowWriter<TextArea> rows {run.text, table_};
        Ditherer& ditherer = *run.ditherer;
        const unsigned bandRows = ditherer.BandRows();
        const std::uint32_t count = static_cast<std::uint32_t>(run.rows);
        const std::uint32_t stored = run.deferred != nullptr ? run.deferred->StoredFirst(run.first, count) : 0;
        const std::size_t rowBytes = width_ * 4;
        if (run.deferred != nullptr)
            run.deferred->Read(stored, count, run.raw, run.rawBytes);  // a failure leaves the rows zero
        for (std::uint32_t top = 0; top < count; top += bandRows) {
            const unsigned n = std::min(bandRows, count - top);
            const std::uint8_t* bandRowsAt[Ditherer::kMaxRows];
            for (unsigned r = 0; r < n; ++r) {
                if (run.deferred != nullptr) {
                    // The run's raw rows are in the file's order.
                    const std::uint32_t i = top + r;
                    const std::uint32_t k = run.deferred->TopDown() ? i : count - 1 - i;
                    std::uint8_t* const pixels = run.bandPixels.get() + r * rowBytes;
                    run.deferred->DecodeOne(stored, run.raw.data(), run.rawBytes, k, pixels);
                    bandRowsAt[r] = pixels;
                } else {
                    bandRowsAt[r] = run.plain->StoredRow(run.first + top + r);
                }
            }
            const std::size_t band = (run.first + top) / bandRows;
            ditherer.Band(band, bandRowsAt, n);
            for (unsigned r = 0; r < n && formatting; ++r) {
                const std::uint8_t* codes = ditherer.BandCodes(band, r);
                if (run.plain->Relayout()) {
                    std::memcpy(run.codes.data(), codes, width_);
                    run.plain->Place(run.codes.data(), width_);
                    codes = run.codes.data();
                }
                try {
                    rows.Row(codes, width_);
                } catch (const std::bad_alloc&) {
                    formatting = false;
                }
            }
        }
        run.outOfMemory = !formatting;
    }

    bool Start()
    {
        Run& run = runs_[started_ % runs_.size()];
        ++started_;
        work_.Start([this, &run]() {
            if (run.ditherer != nullptr) {
                DitherRun(run);
                return;
            }
            try {
                run.text.Clear(RowWriter<TextArea>::Bound(width_, rowsPerRun_));
                RowWriter<TextArea> rows {run.text, table_};
                if (run.plain == nullptr) {
                    // The codes Row() gathered.
                    for (std::size_t r = 0; r < run.rows; ++r)
                        rows.Row(run.codes.data() + r * width_, width_);
                    return;
                }
                // Each row's codes are worked out (and its pixels decoded)
                // just before its text, into one row's memory: the run
                // touches little fresh memory, and that stays in the cache.
                run.codes.resize(width_);
                const std::uint32_t count = static_cast<std::uint32_t>(run.rows);
                const std::uint32_t stored = run.deferred != nullptr ? run.deferred->StoredFirst(run.first, count) : 0;
                if (run.deferred != nullptr)
                    run.pixels.resize(width_ * 4);
                for (std::uint32_t r = 0; r < count; ++r) {
                    if (run.deferred != nullptr) {
                        // The run's raw rows are in the file's order.
                        const std::uint32_t k = run.deferred->TopDown() ? r : count - 1 - r;
                        run.deferred->DecodeOne(stored, run.raw.data(), run.rawBytes, k, run.pixels.data());
                        run.plain->RowOf(run.pixels.data(), run.codes.data());
                    } else {
                        run.plain->Row(run.first + r, run.codes.data());
                    }
                    rows.Row(run.codes.data(), width_);
                }
            } catch (const std::bad_alloc&) {
                run.outOfMemory = true;  // the text outgrew its room, which was made for it
            }
        });
        // The run to fill next must be handed over first; runs already
        // formatted are handed over at once, which matters where rows come
        // slowly (dithered): the first text is written sooner.
        if (started_ - handed_ == runs_.size() && !HandOldest())
            return false;
        while (handed_ < started_ && work_.OldestDone()) {
            if (!HandOldest())
                return false;
        }
        return true;
    }

    bool HandOldest()
    {
        work_.WaitOldest();
        Run& run = runs_[handed_ % runs_.size()];
        ++handed_;
        run.rows = 0;
        if (run.outOfMemory)
            throw std::bad_alloc();
        return out_.HandOver(run.text.Buffer(), run.text.Used());
    }

    BlockWriter& out_;
    const Table& table_;
    const std::size_t width_;
    const std::size_t rowsPerRun_;
    std::vector<Run> runs_;  // a ring: run k is runs_[k % size]
    std::size_t started_ = 0;
    std::size_t handed_ = 0;
    OrderedWork work_;  // last, so that it waits for its jobs before the runs go
};

// Pictures from this many pixels are formatted on several threads, where
// there are several cores; below it the threads cost more than they save.
constexpr std::uint64_t kParallelPixels = std::uint64_t {1} << 18;
constexpr unsigned kFormatThreads = 4;
// Dithered runs also work out their codes, band by band.
constexpr unsigned kDitherRunThreads = 4;

// The rows of a dithered run: whole bands, about kRunCodes codes; 0 where
// a band's rows are more than twice that, which the ditherer's own
// threads work out (ForEachRow).
std::size_t DitheredRunRows(std::uint32_t width, unsigned bandRows)
{
    if (std::size_t {width} * bandRows > 2 * kRunCodes)
        return 0;
    return std::max<std::size_t>(bandRows, kRunCodes / width / bandRows * bandRows);
}

static_assert(DeferredRows::kMaxWidth <= kRunCodes, "a row left in the file fits a run");

// Whether the rows are formatted from rows left in the file by the
// threads that format them: each row's codes its own. Dithered rows are
// read from the file in order (DisplayRows).
bool FormatsFromFile(const CBitmap& image, const HeaderOptions& options)
{
    return image.Deferred() != nullptr && RowsIndependent(image, options);
}

// Every row's text, through RowWriter.
template <template <typename> class RowWriter, typename Table>
bool FormatRows(BlockWriter& out, const CBitmap& image, const HeaderOptions& options, const Table& table)
{
    const bool large = std::uint64_t {image.Width()} * image.Height() >= kParallelPixels;
    // A row longer than a run is formatted as it comes, in the writer's
    // block.
    const bool fits = image.Width() <= kRunCodes;
    const unsigned threads = large && fits && HasRows(image) ? OrderedWork::Threads(kFormatThreads) : 0;
    if (FormatsFromFile(image, options)) {
        // Runs as above, on as many threads as there are (none: each run
        // as it comes).
        ParallelRows<RowWriter, Table> rows(out, table, image.Width(), OrderedWork::Threads(kFormatThreads));
        const PlainCodes plain(image, options);
        return rows.AllRows(plain, image.Height(), image.Deferred());
    }
    if (threads == 0) {
        RowWriter<BlockWriter> rows {out, table};
        return ForEachRow(image, options, rows);
    }
    const PlainCodes plain(image, options);
    const unsigned bandRows = Ditherer::NextBandRows();
    const std::size_t runRows = DitheredRunRows(image.Width(), bandRows);
    if (options.dither && !plain.Keyed() && options.levels == ShownLevels::Repeated() && runRows > 0) {
        // Bands of rows worked out side by side, each by the thread that
        // formats them; the ditherer outlives the runs' jobs.
        const unsigned ditherThreads = OrderedWork::Threads(kDitherRunThreads);
        Ditherer ditherer(image.Width(), image.Height(),
                          Ditherer::Slots {static_cast<unsigned>(ParallelRows<RowWriter, Table>::Runs(ditherThreads)),
                                           static_cast<unsigned>(runRows / bandRows)});
        ParallelRows<RowWriter, Table> rows(out, table, image.Width(), ditherThreads, runRows);
        return rows.AllDitheredRows(ditherer, plain, image.Height(), image.Deferred());
    }
    ParallelRows<RowWriter, Table> rows(out, table, image.Width(), threads);
    if (RowsIndependent(image, options))
        return rows.AllRows(plain, image.Height(), nullptr);
    return ForEachRow(image, options, rows) && rows.Finish();
}

// Where the array is named: declared (extern) or defined.
enum class Naming { Declared, Defined };

// The array's type and declarator: the qualifiers, "const unsigned char",
// its name, its size (empty for an array sized by its elements) and the
// attributes that stand after it (a definition's own last).
std::string Declarator(const std::string& arrayName, const std::string& size, const HeaderOptions& options,
                       Naming naming)
{
    std::string text = options.qualifiers.empty() ? "" : options.qualifiers + " ";
    text += "const unsigned char " + arrayName + "[" + size + "]";
    if (!options.attributes.empty())
        text += " " + options.attributes;
    if (naming == Naming::Defined && !options.definitionAttributes.empty())
        text += " " + options.definitionAttributes;
    return text;
}

std::string Includes(const HeaderOptions& options)
{
    std::string text;
    for (const std::string& header : options.includes)
        text += "#include " + header + "\n";
    return text;
}

// The lines that align the array's declaration or definition: the
// standard spelling of C++ and of C11, GCC's attribute for older C
// dialects, and one clear error for a compiler that has none of them.
std::string AlignLines(unsigned align)
{
    if (align <= 1)
        return {};  // every array starts at a multiple of 1
    const std::string n = std::to_string(align);
    // C++ before C++11 has no alignas (MSVC says its version in _MSVC_LANG).
    return "#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))\n"
           "alignas(" +
           n +
           ")\n"
           "#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L && "
           "!defined(__SDCC)\n"
           "_Alignas(" +
           n +
           ")\n"
           "#elif defined(__GNUC__) || defined(__TINYC__)\n"
           "__attribute__((aligned(" +
           n +
           ")))\n"
           "#else\n"
           "#error \"bmp332 --align=" +
           n +
           ": this compiler cannot align the array; convert without --align\"\n"
           "#endif\n";
}

// The array's bytes as a braced list: the prologue (when there is one) on
// the first line, then a line for each row. The plain header ends without a
// line end.
bool PutList(BlockWriter& out, const CBitmap& image, const HeaderOptions& options)
{
    const bool definition = std::holds_alternative<DefinitionHeader>(options.kind);
    if (options.prologue) {
        // A definition holds in the prologue what a C compiler stores of the
        // plain header's elements, their low 8 bits.
        const unsigned mask = definition ? 0xFFu : 0xFFFFFFFFu;
        char prologue[64];
        const int length =
            std::snprintf(prologue, sizeof prologue, "\n  0x%x, 0x%x, 0x%x,", 8u,
                          static_cast<unsigned>(image.Height()) & mask, static_cast<unsigned>(image.Width()) & mask);
        out.Put(prologue, static_cast<std::size_t>(length));
    }
    if (!FormatRows<ListRows>(out, image, options, Elements()))
        return false;
    out.Put(definition ? "\n};\n" : "\n};", definition ? 4 : 3);
    return true;
}

// The definition's bytes as string literals. Each C compiler that takes
// them is kept quiet: GCC and Clang about strings longer than C's minimum
// limit and, from GCC 15, about the missing terminating null (which the
// nonstring attribute says is meant); SDCC about the same null (its
// warning 147).
// One array's definition as string literals, its bytes from `feed`, which
// hands them to the StringPieces it is given.
template <typename Feed>
bool PutStringArray(BlockWriter& out, const std::string& declarator, const HeaderOptions& options, Feed&& feed)
{
    out.Put(std::string("#if !(") + kAsciiTest +
            ")\n"
            "#error \"bmp332: these string literals need an ASCII execution character set; convert with --form=list\"\n"
            "#endif\n");
    out.Put("#if defined(__GNUC__)\n"
            "#pragma GCC diagnostic push\n"
            "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n"
            "#endif\n"
            "#if defined(__SDCC)\n"
            "#pragma disable_warning 147\n"
            "#endif\n");
    out.Put(AlignLines(options.align));
    out.Put(declarator + "\n");
    out.Put("#if defined(__has_attribute)\n"
            "#if __has_attribute(nonstring)\n"
            "  __attribute__((nonstring))\n"
            "#endif\n"
            "#endif\n"
            "  =\n");
    StringPieces<> pieces {out, Escapes()};
    if (!feed(pieces))
        return false;
    pieces.Close();
    out.Put("  ;\n"
            "#if defined(__GNUC__)\n"
            "#pragma GCC diagnostic pop\n"
            "#endif\n");
    return true;
}

bool PutStrings(BlockWriter& out, const CBitmap& image, const ArrayNames& names, const HeaderOptions& options)
{
    return PutStringArray(out, Declarator(names.array, names.size, options, Naming::Defined), options,
                          [&](StringPieces<>& pieces) {
                              if (options.prologue) {
                                  const std::uint8_t prologue[3] = {8, static_cast<std::uint8_t>(image.Height() & 0xFF),
                                                                    static_cast<std::uint8_t>(image.Width() & 0xFF)};
                                  pieces.Row(prologue, 3);
                              }
                              return FormatRows<StringPieces>(out, image, options, Escapes());
                          });
}

// The array's bytes cut into pieces of at most options.split bytes: the
// prologue's bytes (their low 8 bits) and every row's codes, kept whole
// with options.splitRows. `units` are where the prologue and each row end,
// for the lines of the braced list.
struct SplitBytes {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> units;  // end offsets, rising
    std::vector<std::size_t> starts;  // each piece's first offset; a piece ends where the next starts
};

SplitBytes CutIntoPieces(const CBitmap& image, const HeaderOptions& options)
{
    SplitBytes cut;
    if (options.prologue) {
        cut.bytes = {8, static_cast<std::uint8_t>(image.Height() & 0xFF),
                     static_cast<std::uint8_t>(image.Width() & 0xFF)};
        cut.units.push_back(3);
    }
    struct Collect {
        SplitBytes& cut;
        bool Row(const std::uint8_t* codes, std::size_t count)
        {
            cut.bytes.insert(cut.bytes.end(), codes, codes + count);
            cut.units.push_back(cut.bytes.size());
            return true;
        }
    } collect {cut};
    ForEachRow(image, options, collect);
    const std::size_t limit = static_cast<std::size_t>(options.split);
    cut.starts.push_back(0);
    if (options.splitRows) {
        // Whole units, as many as fit.
        std::size_t begin = 0;
        for (std::size_t end : cut.units) {
            if (end - cut.starts.back() > limit && begin > cut.starts.back())
                cut.starts.push_back(begin);
            begin = end;
        }
    } else {
        for (std::size_t at = limit; at < cut.bytes.size(); at += limit)
            cut.starts.push_back(at);
    }
    return cut;
}

// Hands piece k's bytes to `rows`, a unit's part at a time.
template <typename Rows> bool FeedPiece(const SplitBytes& cut, std::size_t k, Rows& rows)
{
    const std::size_t begin = cut.starts[k];
    const std::size_t end = k + 1 < cut.starts.size() ? cut.starts[k + 1] : cut.bytes.size();
    std::size_t at = begin;
    for (std::size_t unitEnd : cut.units) {
        if (unitEnd <= at)
            continue;
        const std::size_t stop = std::min(unitEnd, end);
        if (!rows.Row(cut.bytes.data() + at, stop - at))
            return false;
        at = stop;
        if (at == end)
            break;
    }
    return true;
}

std::string PieceName(const std::string& name, std::size_t k)
{
    return name + "_" + std::to_string(k);
}

// The definition's check that the declaration it includes comes from the
// same run: the declaration states the picture's width, height and size,
// and a declaration of another picture (written by a run that stopped
// before it put the definition in place, say) stops the compile instead of
// sizing the array wrong in silence. A declaration of the same sizes
// declares the same array, whatever its pixels.
std::string PairCheck(const CBitmap& image, const ArrayNames& names, const HeaderOptions& options,
                      const std::string& include)
{
    const std::uint64_t width = image.Width(), height = image.Height();
    const std::uint64_t size = (options.prologue ? 3 : 0) + width * height;
    return "#if !defined(" + names.size + ") || " + names.prefix + "_WIDTH != " + std::to_string(width) + " || " +
           names.prefix + "_HEIGHT != " + std::to_string(height) + " || " + names.size + " != " + std::to_string(size) +
           "\n#error \"bmp332: " + include + " and this definition of " + names.array +
           " come from different runs; convert again\"\n#endif\n";
}

// True in #if for the compilers whose definitions hold string literals,
// each macro once: "defined(__GNUC__) || ...".
std::string StringCompilerTest()
{
    static const char* const kMacros[] = {
#define STRING_COMPILER(cmake_id, macro, name) #macro,
#include "string_compilers.def"
#undef STRING_COMPILER
    };
    std::string test;
    for (const char* macro : kMacros) {
        const std::string term = std::string("defined(") + macro + ")";
        if (test.find(term) == std::string::npos)
            test += (test.empty() ? "" : " || ") + term;
    }
    return test;
}

// The first line: what the array holds before its pixels.
const char* FormatComment(const HeaderOptions& options)
{
    return options.prologue ? "/* header format : Bits Height Width */\n"
                            : "/* header format : Pixels, no prologue */\n";
}

// The header or the definition of an array cut into pieces, NAME_0,
// NAME_1, ..., each its own array.
bool WritePieces(const CBitmap& image, const ArrayNames& names, const HeaderOptions& options, BlockWriter& out)
{
    const ElementTable& table = Elements();
    const SplitBytes cut = CutIntoPieces(image, options);
    const DefinitionHeader* definition = std::get_if<DefinitionHeader>(&options.kind);
    auto list = [&](std::size_t k, const std::string& size) {
        out.Put(AlignLines(options.align));
        out.Put(Declarator(PieceName(names.array, k), size, options, Naming::Defined) + " = {");
        ListRows<> rows {out, table};
        const bool ok = FeedPiece(cut, k, rows);
        out.Put(definition != nullptr || k + 1 < cut.starts.size() ? "\n};\n" : "\n};");
        return ok;
    };
    if (definition == nullptr) {
        out.Put(Includes(options));
        for (std::size_t k = 0; k < cut.starts.size(); ++k) {
            if (!list(k, ""))
                return false;
        }
        return out.Flush();
    }
    out.Put("#include \"" + definition->declarationInclude + "\"\n");
    out.Put(PairCheck(image, names, options, definition->declarationInclude));
    auto strings = [&](std::size_t k, const std::string& size) {
        return PutStringArray(out, Declarator(PieceName(names.array, k), size, options, Naming::Defined), options,
                              [&](StringPieces<>& pieces) { return FeedPiece(cut, k, pieces); });
    };
    const bool useStrings = definition->form != DefinitionForm::List;
    const bool useList = definition->form != DefinitionForm::Strings;
    if (definition->form == DefinitionForm::Auto)
        out.Put("#if !defined(__cplusplus) && (" + StringCompilerTest() + ") && " + kAsciiTest + "\n");
    for (int pass = 0; pass < 2; ++pass) {
        if ((pass == 0 && !useStrings) || (pass == 1 && !useList))
            continue;
        if (pass == 1 && useStrings)
            out.Put("#else\n");
        for (std::size_t k = 0; k < cut.starts.size(); ++k) {
            const std::string size = PieceName(names.prefix, k) + "_SIZE";
            if (!(pass == 0 ? strings(k, size) : list(k, size)))
                return false;
        }
    }
    if (definition->form == DefinitionForm::Auto)
        out.Put("#endif\n");
    return out.Flush();
}

bool WriteArrayText(const CBitmap& image, const ArrayNames& names, const HeaderOptions& options, ByteSink& sink)
{
    BlockWriter out(sink);
    out.Put(FormatComment(options));
    if (options.split > 0)
        return WritePieces(image, names, options, out);
    const DefinitionHeader* definition = std::get_if<DefinitionHeader>(&options.kind);
    if (definition == nullptr) {
        out.Put(Includes(options));
        out.Put(AlignLines(options.align));
        out.Put(Declarator(names.array, "", options, Naming::Defined) + " = {");
        if (!PutList(out, image, options))
            return false;
        return out.Flush();
    }

    // The definition that goes with a declaration header: it includes that
    // header and takes the array's size from it.
    out.Put("#include \"" + definition->declarationInclude + "\"\n");
    out.Put(PairCheck(image, names, options, definition->declarationInclude));
    auto list = [&] {
        out.Put(AlignLines(options.align));
        out.Put(Declarator(names.array, names.size, options, Naming::Defined) + " = {");
        return PutList(out, image, options);
    };
    bool ok = true;
    switch (definition->form) {
    case DefinitionForm::Strings:
        ok = PutStrings(out, image, names, options);
        break;
    case DefinitionForm::List:
        ok = list();
        break;
    case DefinitionForm::Auto:
        out.Put("#if !defined(__cplusplus) && (" + StringCompilerTest() + ") && " + kAsciiTest + "\n");
        ok = PutStrings(out, image, names, options);
        if (ok) {
            out.Put("#else\n");
            ok = list();
            out.Put("#endif\n");
        }
        break;
    }
    return ok && out.Flush();
}

// The declaration header: the size macros and an extern declaration of the
// array, guarded so that it may be included any number of times.
std::string DeclarationText(const CBitmap& image, const ArrayNames& names, const HeaderOptions& options)
{
    const std::string& prefix = names.prefix;
    const std::string& arrayName = names.array;
    const std::uint64_t width = image.Width();
    const std::uint64_t height = image.Height();
    const std::uint64_t size = (options.prologue ? 3 : 0) + width * height;
    const std::string guard = "BMP332_" + prefix + "_H";
    std::string text;
    text += "/* " + arrayName + ": a " + std::to_string(width) + " x " + std::to_string(height) +
            " picture, written by bmp332.\n";
    text += options.prologue ? "   The array holds 8, the height and the width (each as its low 8 bits),\n"
                               "   then one RGB 3-3-2 byte per pixel, top row first. */\n"
                             : "   The array holds one RGB 3-3-2 byte per pixel, top row first. */\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    if (!options.includes.empty())
        text += Includes(options) + "\n";
    text += "#define " + prefix + "_WIDTH " + std::to_string(width) + "\n";
    text += "#define " + prefix + "_HEIGHT " + std::to_string(height) + "\n";
    text += "#define " + names.size + " " + std::to_string(size) + "\n";
    if (options.transparent) {
        char key[8];
        std::snprintf(key, sizeof key, "0x%02X", static_cast<unsigned>(*options.transparent));
        text += "#define " + prefix + "_TRANSPARENT " + key + "\n";
    }
    text += "\n";
    text += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    if (options.split > 0) {
        // Each piece's size, then each piece.
        const std::vector<std::uint64_t> pieces = image.PieceSizes(options);
        std::string sizes = "#define " + prefix + "_PARTS " + std::to_string(pieces.size()) + "\n";
        std::string externs;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const std::string pieceSize = PieceName(prefix, k) + "_SIZE";
            sizes += "#define " + pieceSize + " " + std::to_string(pieces[k]) + "\n";
            externs += AlignLines(options.align);
            externs += "extern " + Declarator(PieceName(arrayName, k), pieceSize, options, Naming::Declared) + ";\n";
        }
        const std::size_t cpp = text.rfind("#ifdef __cplusplus");
        text.insert(cpp, sizes + "\n");
        text += externs;
    } else {
        text += AlignLines(options.align);
        text += "extern " + Declarator(arrayName, names.size, options, Naming::Declared) + ";\n";
    }
    text += "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    return text;
}

}  // namespace

bool CBitmap::WriteHeader(ByteSink& sink, const std::string& arrayName, const HeaderOptions& options)
{
    error = Error {};
    try {
        const bool written = WriteArrayText(*this, ArrayNames(arrayName), options, sink);
        // Rows left in the file that could not be read.
        if (deferred_ != nullptr && deferred_->error()) {
            error = deferred_->error();
            return false;
        }
        return written;
    } catch (const std::bad_alloc&) {
        // The rows the writer keeps, a few bytes for each column when
        // dithering, did not fit beside the store.
        error = Error::Size(ErrorCode::OutOfMemory, Width(), Height());
        return false;
    }
}

std::vector<std::uint64_t> CBitmap::PieceSizes(const HeaderOptions& options) const
{
    if (options.split == 0)
        return {(options.prologue ? 3 : 0) + std::uint64_t {Width()} * Height()};
    const SplitBytes cut = CutIntoPieces(*this, options);
    std::vector<std::uint64_t> sizes;
    for (std::size_t k = 0; k < cut.starts.size(); ++k)
        sizes.push_back((k + 1 < cut.starts.size() ? cut.starts[k + 1] : cut.bytes.size()) - cut.starts[k]);
    return sizes;
}

bool CBitmap::WriteRawPiece(ByteSink& sink, const HeaderOptions& options, std::size_t piece)
{
    error = Error {};
    // Each piece goes through every row: from the store.
    if (!SettleRows())
        return false;
    try {
        const SplitBytes cut = CutIntoPieces(*this, options);
        const std::size_t begin = cut.starts.at(piece);
        const std::size_t end = piece + 1 < cut.starts.size() ? cut.starts[piece + 1] : cut.bytes.size();
        return sink.Write(reinterpret_cast<const char*>(cut.bytes.data()) + begin, end - begin);
    } catch (const std::bad_alloc&) {
        error = Error::Size(ErrorCode::OutOfMemory, Width(), Height());
        return false;
    }
}

namespace {

// The bytes themselves, a row at a time: the codes as they are, through
// the same runs as the header's text (on several threads for a large
// picture, in order).
struct NoTable { };
template <typename Out = BlockWriter> struct RawRows {
    Out& out;
    const NoTable& table;

    static std::size_t Bound(std::size_t width, std::size_t rows) { return width * rows; }

    bool Row(const std::uint8_t* codes, std::size_t count)
    {
        if (count > 0)
            out.Put(reinterpret_cast<const char*>(codes), count);
        return true;
    }
};

}  // namespace

bool CBitmap::WriteRaw(ByteSink& sink, const HeaderOptions& options)
{
    error = Error {};
    try {
        BlockWriter out(sink);
        if (options.prologue) {
            const char prologue[3] = {8, static_cast<char>(Height() & 0xFF), static_cast<char>(Width() & 0xFF)};
            out.Put(prologue, 3);
        }
        static const NoTable table;
        // False when the sink failed (Flush says so too) or rows could not
        // be read (below).
        FormatRows<RawRows>(out, *this, options, table);
        const bool written = out.Flush();
        // Rows left in the file that could not be read.
        if (deferred_ != nullptr && deferred_->error()) {
            error = deferred_->error();
            return false;
        }
        return written;
    } catch (const std::bad_alloc&) {
        error = Error::Size(ErrorCode::OutOfMemory, Width(), Height());
        return false;
    }
}

bool CBitmap::WriteDeclaration(ByteSink& sink, const std::string& arrayName, const HeaderOptions& options) const
{
    const std::string text = DeclarationText(*this, ArrayNames(arrayName), options);
    return sink.Write(text.data(), text.size());
}

void CBitmap::FormatHeader(const std::string& arrayName, std::string& out, const HeaderOptions& options) const
{
    StringSink sink(out);
    WriteArrayText(*this, ArrayNames(arrayName), options, sink);
}

std::string CBitmap::FormatDeclaration(const std::string& arrayName, const HeaderOptions& options) const
{
    return DeclarationText(*this, ArrayNames(arrayName), options);
}

Error CBitmap::HeaderRefusal(const HeaderOptions& options) const
{
    if (!options.prologue && (Width() == 0 || Height() == 0))
        return Error {ErrorCode::EmptyArray};
    // A row that a piece cannot hold whole.
    if (options.split > 0 && options.splitRows &&
        (Width() > options.split || (options.prologue && options.split < 3))) {
        Error why = Error::Size(ErrorCode::RowOverPiece, Width(), Height(), options.split);
        return why;
    }
    return Error {};
}

bool CBitmap::PrologueHoldsSizes(const HeaderOptions& options) const
{
    if (!options.prologue || std::holds_alternative<DefinitionHeader>(options.kind))
        return true;
    return Width() <= kPrologueLimit && Height() <= kPrologueLimit;
}
