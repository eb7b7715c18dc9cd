// The ditherer's rules one row at a time, for what the band ditherer does
// not do: shown levels other than the bits repeated, and a key colour.
//
// A key colour is one code that marks see-through pixels (a sprite's
// transparent colour on machines whose colour is one 3-3-2 byte). Pixels
// whose alpha is below 128 take the key, and no opaque pixel does: one that
// would encode to the key takes the code whose shown colour is nearest the
// key's (the lower code on a tie). Codes here are in RRRGGGBB order.
#ifndef BMP332_BITMAP_ROW_DITHERER_H
#define BMP332_BITMAP_ROW_DITHERER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pixel_format.h"

// Whether a pixel (red, green, blue, alpha) is see-through.
inline bool SeeThrough(const std::uint8_t* pixel)
{
    return pixel[3] < 128;
}

// The code an opaque pixel takes instead of the key.
std::uint8_t KeySubstitute(std::uint8_t key, const ShownLevels& levels);

// Puts the key into a row of codes made from `pixels` (4 bytes each).
void KeyRow(const std::uint8_t* pixels, std::uint8_t* codes, std::size_t width, std::uint8_t key,
            std::uint8_t substitute);

// The error diffusion of the band ditherer (the same rules, and with the
// repeated levels and no key the same codes), against `levels`. With a
// key, a see-through pixel takes the key, carries no error and takes none
// (what is sent to it is dropped); an opaque pixel that comes out as the
// key takes the substitute, and carries the error against the
// substitute's shown colour. Rows are given top first, one at a time.
class RowDitherer {
public:
    RowDitherer(std::uint32_t width, const ShownLevels& levels, std::optional<std::uint8_t> key);
    // The codes of the next row of `width` pixels.
    void DitherRow(const std::uint8_t* pixels, std::uint8_t* codes);

private:
    // The code of a channel's value: the nearest level, the lower on a tie.
    unsigned Nearest(int channel, int value) const;

    std::uint32_t width_;
    ShownLevels levels_;
    std::optional<std::uint8_t> key_;
    std::uint8_t substitute_ = 0;
    // The error carried into this row and the next, in sixteenths, three
    // channels a pixel, with a pixel of room either side.
    std::vector<int> here_;
    std::vector<int> below_;
};

#endif
