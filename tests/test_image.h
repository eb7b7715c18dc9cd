// Helpers shared by the unit tests: loading built files and reading pixels.
#ifndef BMP332_TESTS_TEST_IMAGE_H
#define BMP332_TESTS_TEST_IMAGE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bmp_builder.h"

using Rgba = std::array<std::uint8_t, 4>;

inline Rgba PixelAt(const CBitmap& image, std::size_t k)
{
    Rgba p {};
    std::memcpy(p.data(), image.pixels + 4 * k, 4);
    return p;
}

inline std::vector<Rgba> AllPixels(const CBitmap& image)
{
    std::vector<Rgba> out;
    for (std::int32_t k = 0; k < image.pixelCount; ++k)
        out.push_back(PixelAt(image, static_cast<std::size_t>(k)));
    return out;
}

inline bool LoadBytes(CBitmap& image, const Bytes& bytes)
{
    return image.LoadFromMemory(bytes.data(), bytes.size());
}

// Sets up an image directly, as a decoder would leave it: stored rows in
// order, 4 bytes per pixel.
inline void SetImage(CBitmap& image, std::int32_t width, std::int32_t height, const std::vector<Rgba>& pixels)
{
    image.Reset();
    WriteField(image.infoHeader, InfoField::kSize, 40);
    WriteField(image.infoHeader, InfoField::kWidth, static_cast<std::uint32_t>(width));
    WriteField(image.infoHeader, InfoField::kHeight, static_cast<std::uint32_t>(height));
    WriteField(image.infoHeader, InfoField::kBitCount, 24);
    image.rowOrder = height < 0 ? RowOrder::TopDown : RowOrder::BottomUp;
    if (!image.AllocateStore(static_cast<std::int32_t>(pixels.size())))
        std::abort();
    for (std::size_t k = 0; k < pixels.size(); ++k)
        std::memcpy(image.pixels + 4 * k, pixels[k].data(), 4);
}

// The pixel codes of a header's text, in order (the prologue left out).
inline std::vector<std::uint8_t> CodesOf(const std::string& text)
{
    std::vector<std::uint8_t> codes;
    std::size_t at = text.find(",\n");  // after the prologue
    while ((at = text.find("0x", at)) != std::string::npos) {
        codes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
        at += 4;
    }
    return codes;
}

// A pixel's RGB 3-3-2 code, worked out here.
inline unsigned Rgb332Code(const Rgba& p)
{
    return (unsigned {p[0]} & 0xE0u) | ((unsigned {p[1]} >> 5) << 2) | (unsigned {p[2]} >> 6);
}

// The plain header of a picture whose stored rows are `pixels`, written
// here element by element.
// The plain header of a picture whose stored rows are `pixels` (a
// negative height: top-down), written here element by element.
inline std::string ReferenceHeader(std::int32_t width, std::int32_t height, const std::vector<Rgba>& pixels)
{
    const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
    const std::size_t columns = static_cast<std::size_t>(width);
    char element[32];
    std::snprintf(element, sizeof element, "  0x8, 0x%x, 0x%x,", static_cast<unsigned>(rows),
                  static_cast<unsigned>(width));
    std::string text =
        std::string("/* header format : Bits Height Width */\nconst unsigned char img[] = {\n") + element;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t stored = height < 0 ? i : rows - 1 - i;
        text += "\n  ";
        for (std::size_t c = 0; c < columns; ++c) {
            std::snprintf(element, sizeof element, "0x%02x, ", Rgb332Code(pixels[stored * columns + c]));
            text += element;
        }
    }
    return text + "\n};";
}

#endif
