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

// Floyd-Steinberg error diffusion, rows in the order they are given,
// alternating direction (serpentine). Each channel is set to the shown level
// nearest to the pixel plus the error carried to it, and the difference is
// carried on: 7/16 to the next pixel in the row, 3/16, 5/16 and 1/16 to the
// three below it. A pixel whose colour a display shows exactly keeps its
// exact code and carries nothing, so flat areas of such colours stay
// untouched. Integer arithmetic only: every host gives the same codes.
class Ditherer {
public:
    explicit Ditherer(std::uint32_t width);

    // The codes of one row of `width` pixels (red, green, blue, alpha each).
    void Row(const std::uint8_t* pixels, std::uint8_t* codes);

private:
    std::uint32_t width_;
    bool leftToRight_ = true;
    // Each pixel's error, four slots (alpha's stays 0), of the row above and
    // of this row, with a pixel's slots of room at each end.
    std::vector<std::int16_t> above_;
    std::vector<std::int16_t> errors_;
    // Each channel's value with what it receives from the row above.
    std::vector<std::uint16_t> start_;
};

#endif
