// Writes one small BMP of every supported kind into a folder, as the
// fuzzer's starting corpus.   bmp332_fuzz_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/bmp_builder.h"

namespace {

// The 32-bit multiplication wraps, which scatters neighbouring values, and the remainder keeps
// each below `mod`, so with `mod` set to the palette's size every index has an entry. The first
// pixel is 2654435761 % 16 = 1 for 16 colours and 177 for 256. `mod` must not be 0.
std::vector<std::vector<std::uint32_t>> Rows(std::uint32_t width, std::uint32_t height, std::uint32_t mod)
{
    std::vector<std::vector<std::uint32_t>> rows(height);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c)
            rows[r].push_back((r * 7 + c * 13 + 1) * 2654435761u % mod);
    return rows;
}

// Spreads n greys evenly from black to white: for n = 16, entry 1 is 1 * 255 / 15 = 17, or
// 0x111111. n must be at least 2, since n - 1 divides.
std::vector<std::uint32_t> Grey(std::uint32_t n)
{
    std::vector<std::uint32_t> colours;
    for (std::uint32_t i = 0; i < n; ++i)
        colours.push_back((i * 255 / (n - 1)) * 0x010101u);
    return colours;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int failures = 0;
    // A failed write is only counted, so the remaining seeds are still tried and the exit status
    // tells at the end.
    auto save = [&](const std::string& name, const BmpFile& f) {
        failures += WriteFile(dir + "/" + name + ".bmp", f.Build()) ? 0 : 1;
    };

    for (std::uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        BmpFile f(5, 3, bits);
        const std::uint32_t colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
        if (colours > 0)
            f.palette = MakePalette(Grey(colours));
        f.pixelData = PackRows(bits, Rows(5, 3, colours > 0 ? colours : 0xFFFFFFFFu));
        save("rgb" + std::to_string(bits), f);
        // A negative height marks rows stored top first; the pixel data stays the same.
        f.height = -3;
        save("topdown" + std::to_string(bits), f);
    }

    BmpFile rle8(6, 3, 8);
    rle8.compression = 1;
    rle8.palette = MakePalette(Grey(256));
    // A run of three 9s, then three literal pixels padded to an even byte count, fill the first
    // row of six; 0, 0 ends it, 0, 2, 2, 1 moves two columns and one row on, and 0, 1 ends the
    // bitmap.
    rle8.pixelData = {3, 9, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 5, 0, 0, 6, 200, 0, 1};
    save("rle8", rle8);

    BmpFile rle4 = rle8;
    rle4.bits = 4;
    rle4.compression = 2;
    rle4.palette = MakePalette(Grey(16));
    // Runs alternate two nibbles, so 3, 0x9A gives 9, A, 9; the literals 1, 2, 3 take two bytes
    // and need no padding.
    rle4.pixelData = {3, 0x9A, 0, 3, 0x12, 0x30, 0, 0, 0, 2, 2, 1, 2, 0x55, 0, 0, 6, 0xC3, 0, 1};
    save("rle4", rle4);

    struct Fields {
        const char* name;
        std::uint16_t bits;
        std::uint32_t header;
        std::vector<std::uint32_t> masks;
    };
    const Fields fields[] = {
        {"bf565", 16, 40, {0xF800, 0x07E0, 0x001F}},
        {"bf1555", 16, 56, {0x7C00, 0x03E0, 0x001F, 0x8000}},
        {"bf8888", 32, 108, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
        {"bf101010", 32, 124, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}},
    };
    for (const Fields& fd : fields) {
        BmpFile f(4, 2, fd.bits);
        f.compression = 3;
        f.headerSize = fd.header;
        f.masks = fd.masks;
        f.pixelData = PackRows(fd.bits, Rows(4, 2, fd.bits == 16 ? 65536 : 0xFFFFFFFFu));
        save(fd.name, f);
    }

    BmpFile core(3, 2, 8);
    core.headerSize = 12;
    core.palette = MakeCorePalette(Grey(256));
    core.pixelData = PackRows(8, Rows(3, 2, 256));
    save("core8", core);

    BmpFile os2 = rle8;
    // The copy still holds run-length settings, so the compression is cleared and the runs are
    // replaced by plain rows.
    os2.compression = 0;
    os2.headerSize = 16;
    os2.pixelData = PackRows(8, Rows(6, 3, 256));
    save("os2v2-16", os2);

    return failures == 0 ? 0 : 1;
}
