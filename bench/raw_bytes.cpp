// Writes the bytes of a picture's plain header as a raw binary file: 8, the
// height and the width (each as its low 8 bits), then one RGB 3-3-2 byte per
// pixel, top row first. The benchmark assembles it with .incbin: the
// fastest way into an object file, for comparison with the C definitions.
//   bmp332_raw_bytes <in.bmp> <out.bin>
#include <cstdio>
#include <vector>

#include "bitmap/bitmap.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <in.bmp> <out.bin>\n", argv[0]);
        return 2;
    }
    CBitmap image;
    if (!image.Load(argv[1]) || image.pixels == nullptr) {
        std::fprintf(stderr, "%s: cannot load %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::size_t width = image.Width(), height = image.Height();
    std::vector<unsigned char> bytes = {8, static_cast<unsigned char>(height), static_cast<unsigned char>(width)};
    bytes.reserve(3 + width * height);
    for (std::size_t i = 0; i < height; ++i) {
        const std::size_t r = image.IsTopDown() ? i : height - 1 - i;
        for (std::size_t c = 0; c < width; ++c) {
            const unsigned char* p = image.pixels + (r * width + c) * 4;
            bytes.push_back(static_cast<unsigned char>((p[0] & 0xE0) | ((p[1] >> 5) << 2) | (p[2] >> 6)));
        }
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    const bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out == nullptr || std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
