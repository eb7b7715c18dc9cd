// An independent model of the dithering, for the tests to compare with.
#ifndef BMP332_TESTS_DITHER_MODEL_H
#define BMP332_TESTS_DITHER_MODEL_H

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture_quality.h"

// The diffusion as its rules say, written plainly over whole-picture error
// arrays: rows top first, each left to right; a channel becomes the shown level nearest to its value plus its
// carried error (in sixteenths, rounded half up, clamped to 0..255), the
// lower code on a tie; the error left over goes 7/16 ahead, 3/16 below
// behind, 5/16 below, 1/16 below ahead; a colour shown exactly keeps its
// code and carries nothing.
// The levels a target shows for each channel's codes; by default each
// code's bits repeated.
struct ModelLevels {
    int red[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    int green[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    int blue[4] = {0, 85, 170, 255};
};

inline std::vector<std::uint8_t> ModelCodes(const RgbPicture& p, const ModelLevels& levels = ModelLevels {})
{
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    auto level = [&levels](int ch, int c) {
        return ch == 0 ? levels.red[c] : ch == 1 ? levels.green[c] : levels.blue[c];
    };
    auto nearest = [&](int ch, int v) {
        int best = 0;
        for (int c = 1; c < (ch == 2 ? 4 : 8); ++c)
            if (std::abs(v - level(ch, c)) < std::abs(v - level(ch, best)))
                best = c;
        return best;
    };
    auto floorDiv16 = [](int v) { return v >= 0 ? v / 16 : -((-v + 15) / 16); };
    std::vector<int> err(static_cast<std::size_t>(w * h * 3), 0);
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* px = &p.rgb[static_cast<std::size_t>((y * w + x) * 3)];
            int c[3];
            bool exact = true;
            for (int ch = 0; ch < 3; ++ch)
                exact = exact && level(ch, nearest(ch, px[ch])) == px[ch];
            for (int ch = 0; ch < 3; ++ch) {
                if (exact) {
                    c[ch] = nearest(ch, px[ch]);
                    continue;
                }
                int v = px[ch] + floorDiv16(err[static_cast<std::size_t>((y * w + x) * 3 + ch)] + 8);
                v = v < 0 ? 0 : (v > 255 ? 255 : v);
                c[ch] = nearest(ch, v);
                const int e = v - level(ch, c[ch]);
                auto add = [&](int xx, int yy, int weight) {
                    if (xx >= 0 && xx < w && yy < h)
                        err[static_cast<std::size_t>((yy * w + xx) * 3 + ch)] += weight * e;
                };
                add(x + 1, y, 7);
                add(x - 1, y + 1, 3);
                add(x, y + 1, 5);
                add(x + 1, y + 1, 1);
            }
            codes[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((c[0] << 5) | (c[1] << 2) | c[2]);
        }
    }
    return codes;
}

#endif
