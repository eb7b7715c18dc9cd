// Writes the sample pictures into a folder, laid out by the project's BMP
// writer:
//   sunset.bmp          48 x 32, 24-bit: a sky-to-sea gradient with a sun,
//                       the picture the README converts;
//   sunset-100x60.bmp   the same scene at 100 x 60, which the AVR example
//                       embeds;
//   panel-320x240.bmp   eight colour bars in eight shades, RLE8, the size of
//                       the most common small TFT panel, which the firmware
//                       example embeds.
//   bmp332_make_samples <folder>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/bmp_builder.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The sunset at `width` x `height`, y counting from the top: at 48 x 32 the
// sun is at (30, 12) with radius 6 and the horizon at row 20.
Rgb Sunset(int x, int y, int width, int height)
{
    const int horizon = height * 20 / 32;
    const int dx = x - width * 30 / 48, dy = y - height * 12 / 32;
    if (dx * dx + dy * dy <= 36 * height * height / 1024)
        return {255, 220, 64};
    if (y < horizon) {
        const double t = static_cast<double>(y) / (horizon - 1);
        return {static_cast<int>(40 + 215 * t), static_cast<int>(60 + 80 * t), static_cast<int>(160 - 60 * t)};
    }
    const double t = static_cast<double>(y - horizon) / (height - 1 - horizon);
    return {static_cast<int>(20 * (1 - t)), static_cast<int>(90 - 50 * t), static_cast<int>(170 - 90 * t)};
}

Bytes SunsetFile(int width, int height)
{
    BmpFile f(width, height, 24);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    for (int y = height - 1; y >= 0; --y) {  // bottom row first
        const std::size_t start = f.pixelData.size();
        for (int x = 0; x < width; ++x) {
            const Rgb c = Sunset(x, y, width, height);
            f.pixelData.insert(f.pixelData.end(), {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g),
                                                   static_cast<std::uint8_t>(c.r)});
        }
        f.pixelData.resize(start + stride, 0);
    }
    return f.Build();
}

Bytes PanelFile()
{
    const int width = 320, height = 240;
    const Rgb bars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                         {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {40, 40, 40}};
    BmpFile f(width, height, 8);
    f.compression = 1;
    for (int shade = 0; shade < 8; ++shade) {
        const double k = (shade + 1) / 8.0;
        for (const Rgb& c : bars)
            f.palette.insert(f.palette.end(), {static_cast<std::uint8_t>(c.b * k), static_cast<std::uint8_t>(c.g * k),
                                               static_cast<std::uint8_t>(c.r * k), 0});
    }
    f.palette.resize(256 * 4, 0);
    for (int y = height - 1; y >= 0; --y) {  // bottom row first
        const int shade = 7 - y * 8 / height;  // brightest at the top
        for (int bar = 0; bar < 8; ++bar)
            f.pixelData.insert(f.pixelData.end(), {width / 8, static_cast<std::uint8_t>(shade * 8 + bar)});
        f.pixelData.insert(f.pixelData.end(), {0, 0});  // end of line
    }
    f.pixelData.insert(f.pixelData.end(), {0, 1});  // end of bitmap
    return f.Build();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "bmp332_make_samples");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        Bytes bytes;
    } samples[] = {
        {"sunset.bmp", SunsetFile(48, 32)},
        {"sunset-100x60.bmp", SunsetFile(100, 60)},
        {"panel-320x240.bmp", PanelFile()},
    };
    for (const auto& sample : samples) {
        const std::string path = folder + "/" + sample.name;
        if (!WriteFile(path, sample.bytes)) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
