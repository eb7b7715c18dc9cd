// Error diffusion onto the colours an RGB 3-3-2 display shows.
#ifndef BMP332_BITMAP_DITHER_H
#define BMP332_BITMAP_DITHER_H

#include <cstdint>
#include <vector>

// The 8-bit level a display shows for a 3-bit red or green code and for a
// 2-bit blue code: the code's bits repeated.
inline std::uint8_t ShownLevel3(unsigned code)
{
    return static_cast<std::uint8_t>((code << 5) | (code << 2) | (code >> 1));
}
inline std::uint8_t ShownLevel2(unsigned code)
{
    return static_cast<std::uint8_t>(code * 0x55);
}

// Floyd-Steinberg error diffusion, rows top first, each left to right. Each
// channel is set to the shown level nearest to the pixel plus the error
// carried to it (the lower level on a tie), and the difference is carried
// on: 7/16 to the next pixel in the row, 3/16, 5/16 and 1/16 to the three
// below it. A pixel whose colour a display shows exactly keeps its exact
// code and carries nothing, so flat areas of such colours stay untouched.
// Integer arithmetic only: every host gives the same codes.
//
// A pixel needs only the pixel before it and three of the row above, so
// kRows rows are worked on together, each two pixels behind the one above
// it: one step moves all of them a pixel on, the same operations on
// kRows values, which compilers turn into vector instructions.
class Ditherer {
public:
    static constexpr unsigned kRows = 8;

    explicit Ditherer(std::uint32_t width);

    // Works out the codes of the next `count` rows (at most kRows; fewer
    // only for the picture's last rows) of `width` pixels each (red, green,
    // blue, alpha).
    void Rows(const std::uint8_t* const* rows, unsigned count);

    // The codes of row `row` of those, kRows bytes apart: pixel x's is
    // Codes(row)[x * kRows]. Valid until the next call of Rows().
    const std::uint8_t* Codes(unsigned row) const;

private:
    std::uint32_t width_;
    // The factors of the diffusion and of the levels (7, 3, 5, 36, 0x55).
    std::int16_t factors_[5];
    // Each channel's errors of the row above the next band, with kPad
    // zeros before and after.
    std::vector<std::int16_t> above_[3];
    // One piece of the band's steps: the pixels each row is at in each step.
    std::vector<std::uint8_t> stepPixels_;
    // The codes of each step of the band, a byte a row.
    std::vector<std::uint8_t> stepCodes_;
};

#endif
