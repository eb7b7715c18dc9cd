// Error diffusion onto the colours an RGB 3-3-2 display shows.
#ifndef BMP332_BITMAP_DITHER_H
#define BMP332_BITMAP_DITHER_H

#include <cstdint>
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
class Ditherer {
public:
    static constexpr unsigned kMaxRows = 16;

    // For a picture of `width` x `height` pixels.
    Ditherer(std::uint32_t width, std::uint32_t height);
    ~Ditherer();
    Ditherer(const Ditherer&) = delete;
    Ditherer& operator=(const Ditherer&) = delete;

    // The rows of a band: 8 or 16.
    unsigned BandRows() const { return bandRows_; }
    // True where ditherers get bands of 16 rows: the build has the AVX2
    // band, and the processor runs it.
    static bool Avx2BandAvailable();
    // For tests only: bands of 8 rows from now on, whatever the processor
    // (narrow true), or the band the processor runs best (false), so that
    // both band heights are checked on a machine that has AVX2.
    static void UseNarrowBandsForTesting(bool narrow);

    // Works out the codes of the next `count` rows (at most BandRows();
    // fewer only for the picture's last rows) of `width` pixels each (red,
    // green, blue, alpha).
    void DitherRows(const std::uint8_t* const* rows, unsigned count);

    // The codes of row `row` of those, one byte a pixel: pixel x's is
    // Codes(row)[x]. Valid until the next call of DitherRows().
    const std::uint8_t* Codes(unsigned row) const;

    using BandFunction = void (*)(const BandMemory& b, const std::uint8_t* const* rows, unsigned count);

private:
    unsigned bandRows_;
    BandFunction band_;
    std::unique_ptr<DitherBuffers> buffers_;
};

#endif
