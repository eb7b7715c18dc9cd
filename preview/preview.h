// Reading a header that bmp332 wrote, and showing it as an RGB 3-3-2
// display would: a 24-bit BMP whose channels are the 3-3-2 values expanded
// by repeating their bits.
#ifndef BMP332_PREVIEW_PREVIEW_H
#define BMP332_PREVIEW_PREVIEW_H

#include <cstdint>
#include <string>
#include <vector>

struct Rgb332Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // one byte per pixel, top row first
};

// Parses the header text. On failure returns false and says why in `why`.
bool ParseHeader(const std::string& text, Rgb332Image& image, std::string& why);

// The 24-bit BMP file, bottom row first as usual.
std::vector<std::uint8_t> PreviewBmp(const Rgb332Image& image);

// A 3-3-2 byte as the display shows it: red, green, blue.
void ExpandRgb332(std::uint8_t v, std::uint8_t rgb[3]);

#endif
