// Writes the benchmark's test images: large BMPs of the kinds users convert,
// the pixel data generated here and the file laid out by the BMP writer.
//   bmp332_bench_images <kind> <width> <height> <out.bmp>
// kinds: rgb24, photo (24 bits, the whole range of each channel at any
// size), pal8, rle8, bf565, bf888, pal1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmpwriter/bmp_writer.h"

namespace {

// A small fast generator, so that pictures are not trivially uniform.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

// A smooth picture with some noise: what photographs and artwork look like.
std::uint32_t Colour(std::uint32_t x, std::uint32_t y, Random& rnd)
{
    const std::uint32_t n = rnd.Next() & 15;
    const std::uint32_t r = (x * 255 / 4096 + n) & 255;
    const std::uint32_t g = (y * 255 / 4096 + n) & 255;
    const std::uint32_t b = ((x + y) * 127 / 4096 + n) & 255;
    return (r << 16) | (g << 8) | b;
}

// A photograph-like picture at any size: each channel over its whole
// range, in smooth gradients with grain, so that its bytes are spread over
// every value as a photograph's are (the benchmark's own picture is dark
// below 4096 pixels, most of its codes small).
std::uint32_t PhotoColour(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, Random& rnd)
{
    const std::uint32_t n = rnd.Next() & 31;
    const std::uint32_t r = (x * 255 / (width > 1 ? width - 1 : 1) + n) & 255;
    const std::uint32_t g = (y * 255 / (height > 1 ? height - 1 : 1) + n) & 255;
    const std::uint32_t b = ((x * 3 + y * 5) + n) & 255;
    return (r << 16) | (g << 8) | b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <rgb24|photo|pal8|rle8|bf565|bf888|pal1> <width> <height> <out.bmp>\n",
                     argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::uint32_t width = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const std::uint32_t height = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
        std::perror(argv[4]);
        return 1;
    }

    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    BmpFile file(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 24);
    if (kind == "pal8" || kind == "rle8") {
        bits = 8;
        compression = kind == "rle8" ? 1 : 0;
        for (std::uint32_t i = 0; i < 256; ++i)
            Put32(file.palette, (i << 16) | ((255 - i) << 8) | ((i * 7) & 255));
    } else if (kind == "pal1") {
        bits = 1;
        file.palette = MakePalette({0x000000, 0xFFFFFF});
    } else if (kind == "bf565") {
        bits = 16;
        compression = 3;
        file.masks = {0xF800, 0x07E0, 0x001F};
    } else if (kind == "bf888") {
        // 32 bits, a 40-byte header and the three 8-8-8 masks after it,
        // as most writers lay out bit fields.
        bits = 32;
        compression = 3;
        file.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    } else if (kind != "rgb24" && kind != "photo") {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }

    // Pixel data, a row at a time.
    Random rnd;
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    Bytes data;
    Bytes row(stride);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memset(row.data(), 0, stride);
        if (kind == "rle8") {
            // Short encoded runs and absolute runs, as editors write them.
            std::uint32_t x = 0;
            while (x < width) {
                const std::uint32_t left = width - x;
                std::uint32_t n = 3 + rnd.Next() % 28;
                if (n > left)
                    n = left;
                if ((rnd.Next() & 1) || n < 3) {
                    data.push_back(static_cast<std::uint8_t>(n));
                    data.push_back(static_cast<std::uint8_t>((x + y) & 255));
                } else {
                    data.push_back(0);
                    data.push_back(static_cast<std::uint8_t>(n));
                    for (std::uint32_t i = 0; i < n; ++i)
                        data.push_back(static_cast<std::uint8_t>(rnd.Next()));
                    if (n & 1)
                        data.push_back(0);
                }
                x += n;
            }
            data.push_back(0);
            data.push_back(0);
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = kind == "photo" ? PhotoColour(x, y, width, height, rnd) : Colour(x, y, rnd);
            if (bits == 32) {
                row[4 * x] = static_cast<std::uint8_t>(c);
                row[4 * x + 1] = static_cast<std::uint8_t>(c >> 8);
                row[4 * x + 2] = static_cast<std::uint8_t>(c >> 16);
            } else if (bits == 24) {
                row[3 * x] = static_cast<std::uint8_t>(c);
                row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
            } else if (bits == 16) {
                const std::uint32_t v = ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c & 0xFF) >> 3);
                row[2 * x] = static_cast<std::uint8_t>(v);
                row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            } else if (bits == 8) {
                row[x] = static_cast<std::uint8_t>(c ^ (c >> 8));
            } else if ((c ^ (c >> 9)) & 1) {
                row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
            }
        }
        data.insert(data.end(), row.begin(), row.end());
    }
    if (kind == "rle8") {
        data.push_back(0);
        data.push_back(1);
    }

    file.bits = bits;
    file.compression = compression;
    const Bytes head = file.Headers(static_cast<std::uint32_t>(data.size()));
    const bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
                    std::fwrite(data.data(), 1, data.size(), out) == data.size();
    if (std::fclose(out) != 0 || !ok) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
