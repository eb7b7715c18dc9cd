// The error the eye sees, plain and dithered: a smooth gradient and a
// photo-like picture (soft colour blobs) are converted both ways, and the
// picture a 3-3-2 display shows is compared with the source, both blurred
// (Gaussian, sigma 2 pixels), as the mean absolute error per channel.
//   bmp332_dither_quality [<folder>]
// With a folder, also writes each source and the two previews there as
// BMPs (<name>-source.bmp, <name>-plain.bmp, <name>-dithered.bmp).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "preview/preview.h"
#include "tests/bmp_builder.h"
#include "tests/picture_quality.h"

namespace {

RgbPicture Gradient(std::uint32_t w, std::uint32_t h)
{
    RgbPicture p {w, h, {}};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            p.rgb.push_back(static_cast<std::uint8_t>(x * 255 / (w - 1)));
            p.rgb.push_back(static_cast<std::uint8_t>(40 + y * 120 / (h - 1)));
            p.rgb.push_back(static_cast<std::uint8_t>(255 - x * 200 / (w - 1)));
        }
    return p;
}

RgbPicture Blobs(std::uint32_t w, std::uint32_t h)
{
    struct Blob {
        double x, y, radius, r, g, b;
    } blobs[] = {
        {0.25, 0.30, 0.22, 230, 90, 40},
        {0.70, 0.35, 0.25, 40, 150, 220},
        {0.45, 0.75, 0.30, 120, 210, 80},
        {0.85, 0.85, 0.18, 250, 220, 120},
    };
    RgbPicture p {w, h, {}};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            double c[3] = {60 + 40 * v, 50 + 30 * u, 90 + 50 * (1 - v)};
            for (const Blob& b : blobs) {
                const double d2 = ((u - b.x) * (u - b.x) + (v - b.y) * (v - b.y)) / (b.radius * b.radius);
                const double k = std::exp(-d2 * 2.0);
                c[0] += (b.r - c[0]) * k;
                c[1] += (b.g - c[1]) * k;
                c[2] += (b.b - c[2]) * k;
            }
            for (double ch : c)
                p.rgb.push_back(static_cast<std::uint8_t>(std::lround(ch < 0 ? 0 : (ch > 255 ? 255 : ch))));
        }
    return p;
}

// The picture as a 24-bit BMP, bottom row first.
Bytes SourceBmp(const RgbPicture& p)
{
    std::vector<std::vector<std::uint32_t>> rows;
    for (std::uint32_t r = 0; r < p.height; ++r) {
        const std::uint32_t y = p.height - 1 - r;
        std::vector<std::uint32_t> row;
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::uint8_t* c = &p.rgb[(y * p.width + x) * 3];
            row.push_back(static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2]);
        }
        rows.push_back(row);
    }
    BmpFile f(static_cast<std::int32_t>(p.width), static_cast<std::int32_t>(p.height), 24);
    f.pixelData = PackRows(24, rows);
    return f.Build();
}

// The codes the converter writes for the picture, through its own reader
// and header writer, read back from the header's text.
Rgb332Image Convert(const Bytes& bmp, bool dither)
{
    CBitmap image;
    image.LoadFromMemory(bmp.data(), bmp.size());
    HeaderOptions options;
    options.dither = dither;
    std::string text;
    image.FormatHeader("img", text, options);
    Rgb332Image codes;
    std::string why;
    ParseHeader(text, nullptr, codes, why);
    return codes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "";
    struct Case {
        const char* name;
        RgbPicture picture;
    } cases[] = {
        {"gradient", Gradient(160, 48)},
        {"blobs", Blobs(160, 120)},
    };
    std::printf("%-10s %9s %12s %12s %8s\n", "picture", "size", "plain_mae", "dither_mae", "ratio");
    for (const Case& c : cases) {
        const Bytes source = SourceBmp(c.picture);
        const Rgb332Image plain = Convert(source, false);
        const Rgb332Image dithered = Convert(source, true);
        const double plainError = BlurredError(c.picture, Shown(plain.width, plain.height, plain.pixels));
        const double ditherError = BlurredError(c.picture, Shown(dithered.width, dithered.height, dithered.pixels));
        const std::string size = std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height);
        std::printf("%-10s %9s %12.2f %12.2f %8.3f\n", c.name, size.c_str(), plainError, ditherError,
                    ditherError / plainError);
        if (!folder.empty()) {
            const std::string base = folder + "/" + c.name;
            if (!WriteFile(base + "-source.bmp", source) || !WriteFile(base + "-plain.bmp", PreviewBmp(plain)) ||
                !WriteFile(base + "-dithered.bmp", PreviewBmp(dithered))) {
                std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
                return 1;
            }
        }
    }
    return 0;
}
