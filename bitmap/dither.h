// Error diffusion onto the colours an RGB 3-3-2 display shows.
#ifndef BMP332_BITMAP_DITHER_H
#define BMP332_BITMAP_DITHER_H

#include <cstdint>
#include <functional>
#include <memory>

struct BandMemory;
struct DitherBuffers;

// Floyd-Steinberg error diffusion, rows top first, each left to right. Each
// channel is set to the shown level nearest to the pixel plus the error
// carried to it (the lower level on a tie), and the difference is carried
// on: 7/16 to the next pixel in the row, 3/16, 5/16 and 1/16 to the three
// below it. A pixel whose colour a display shows exactly keeps its exact
// code and carries nothing, so flat areas of such colours stay untouched.
// Integer arithmetic only: every host gives the same codes.
//
// A pixel needs only the pixel before it and three of the row above, so a
// band of rows is worked on together, each two pixels behind the one above
// it: one step moves all of them a pixel on, the same operations on a value
// of each row, which compilers turn into vector instructions. A band is 16
// rows where the build and the processor have AVX2 (the AVX2 band), else 8;
// the codes are the same.
//
// A band needs only the first few pixels of the last row of the band above
// it to start, so with threads several bands are under way at once, each a
// few hundred steps behind the one above it: the same codes, sooner.
class Ditherer {
public:
    static constexpr unsigned kMaxRows = 16;

    // For a picture of `width` x `height` pixels, its bands worked on by up
    // to `threads` threads side by side (none: each band by the caller).
    Ditherer(std::uint32_t width, std::uint32_t height, unsigned threads = 0);

    // Where the caller runs the bands on jobs of its own (Band()): `slots`
    // jobs' memory, each job working out `bandsPerSlot` bands one after the
    // other.
    struct Slots {
        unsigned slots;
        unsigned bandsPerSlot;
    };
    Ditherer(std::uint32_t width, std::uint32_t height, Slots slots);
    ~Ditherer();
    Ditherer(const Ditherer&) = delete;
    Ditherer& operator=(const Ditherer&) = delete;

    // The rows of a band: 8 or 16.
    unsigned BandRows() const { return bandRows_; }
    // The rows of the bands of ditherers made from now on.
    static unsigned NextBandRows();
    // True where ditherers get bands of 16 rows: the build has the AVX2
    // band, and the processor runs it.
    static bool Avx2BandAvailable();
    // For tests only: bands of 8 rows from now on, whatever the processor
    // (narrow true), or the band the processor runs best (false), so that
    // both band heights are checked on a machine that has AVX2.
    static void UseNarrowBandsForTesting(bool narrow);

    // Works out the codes of the next `count` rows (at most BandRows();
    // fewer only for the picture's last rows) of `width` pixels each (red,
    // green, blue, alpha): StartBand, then FinishBand.
    void DitherRows(const std::uint8_t* const* rows, unsigned count);

    // Bands that can be under way at once: 1 without threads.
    unsigned BandsAtOnce() const;
    // Bands started and not finished.
    unsigned BandsUnderWay() const;
    // Starts working out the next band's `count` rows, as DitherRows does,
    // after running `first` (if any) on the band's thread: what makes the
    // rows, say. The rows must stay as they are until the band is finished. At most
    // BandsAtOnce() bands are under way: with that many, the oldest is
    // finished first (and its codes are gone).
    void StartBand(const std::uint8_t* const* rows, unsigned count, std::function<void()> first = {});
    // Waits for the oldest band under way, whose codes Codes() then gives.
    void FinishBand();
    // Whether the oldest band under way is worked out, so that FinishBand
    // would not wait (false when none is under way).
    bool OldestWorkedOut() const;

    // The codes of row `row` of the band finished last, one byte a pixel:
    // pixel x's is Codes(row)[x]. Valid until the next band is started.
    const std::uint8_t* Codes(unsigned row) const;

    // Works out band k's rows (k counted from the picture's first band) on
    // the calling thread, with the memory of slot (k / bandsPerSlot) %
    // slots: where it must, it waits for band k - 1, which another thread
    // must have started or finished. The bands of one slot are worked out
    // in order on one thread, and a slot's next job starts once its last
    // band's codes are used.
    void Band(std::size_t k, const std::uint8_t* const* rows, unsigned count);
    // Row `row` of band k's codes, valid until its slot's next band starts.
    const std::uint8_t* BandCodes(std::size_t k, unsigned row) const;

    using BandFunction = void (*)(const BandMemory& b, const std::uint8_t* const* rows, unsigned count);

private:
    struct Bands;
    Ditherer(std::uint32_t width, std::uint32_t height, unsigned threads, Slots slots);
    std::size_t SlotOf(std::size_t k) const;

    unsigned bandRows_;
    BandFunction band_;
    std::unique_ptr<DitherBuffers> buffers_;
    std::unique_ptr<Bands> bands_;
};

#endif
