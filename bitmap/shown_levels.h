// What an RGB 3-3-2 display shows for a code: each channel's code with its
// bits repeated to 8 bits. The ditherer aims at these levels and the
// preview draws them.
#ifndef BMP332_BITMAP_SHOWN_LEVELS_H
#define BMP332_BITMAP_SHOWN_LEVELS_H

// A 3-bit code (red, green): abc -> abcabcab.
constexpr unsigned ShownLevel3(unsigned code)
{
    return (code << 5) | (code << 2) | (code >> 1);
}

// A 2-bit code (blue): ab -> abababab.
constexpr unsigned ShownLevel2(unsigned code)
{
    return code * 0x55u;
}

#endif
