// Reading a header that bmp332 wrote, and showing it as an RGB 3-3-2
// display would: a 24-bit BMP whose channels are the 3-3-2 values expanded
// by repeating their bits.
#ifndef BMP332_PREVIEW_PREVIEW_H
#define BMP332_PREVIEW_PREVIEW_H

#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "bitmap/pixel_format.h"

struct Rgb332Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // one byte per pixel, top row first
};

// Reads the file that a header includes by `name` (the text of its
// #include "..."): false, with the reason in `why`, when it cannot.
using IncludeReader = std::function<bool(const std::string& name, std::string& text, std::string& why)>;

// Parses a header: the plain one, with its prologue, or a definition
// written with --declaration, in any of its forms, whose sizes are read
// from the declaration it includes. On failure returns false and says why
// in `why`.
bool ParseHeader(const std::string& text, const IncludeReader& readInclude, Rgb332Image& image, std::string& why);

// How the target shows each byte: the fields in the layout, each code as
// its level; and the bytes of the key code, see-through, as the background
// colour or, without one, as a checkerboard of 8-pixel squares.
struct PreviewLook {
    ByteLayout layout = ByteLayout::RRRGGGBB;
    ShownLevels levels = ShownLevels::Repeated();
    std::optional<std::uint8_t> key;
    std::optional<std::array<std::uint8_t, 3>> background;
};

// The 24-bit BMP file, bottom row first as usual.
std::vector<std::uint8_t> PreviewBmp(const Rgb332Image& image, const PreviewLook& look = PreviewLook {});

// A 3-3-2 byte as the display shows it: red, green, blue.
void ExpandRgb332(std::uint8_t v, std::uint8_t rgb[3]);

#endif
