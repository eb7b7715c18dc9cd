#include "dither.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Levels {
    std::uint8_t nearest3[256];  // value -> nearest 3-bit code
    std::uint8_t nearest2[256];  // value -> nearest 2-bit code
    bool exact3[256];            // value is a 3-bit code's level
    bool exact2[256];
    Levels()
    {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned best3 = 0, best2 = 0;
            for (unsigned c = 1; c < 8; ++c) {
                if (std::abs(static_cast<int>(v) - ShownLevel3(c)) < std::abs(static_cast<int>(v) - ShownLevel3(best3)))
                    best3 = c;
            }
            for (unsigned c = 1; c < 4; ++c) {
                if (std::abs(static_cast<int>(v) - ShownLevel2(c)) < std::abs(static_cast<int>(v) - ShownLevel2(best2)))
                    best2 = c;
            }
            nearest3[v] = static_cast<std::uint8_t>(best3);
            nearest2[v] = static_cast<std::uint8_t>(best2);
            exact3[v] = ShownLevel3(best3) == v;
            exact2[v] = ShownLevel2(best2) == v;
        }
    }
};

const Levels& Tables()
{
    static const Levels levels;
    return levels;
}

// Sixteenths rounded to the nearest whole, halves away from zero.
inline int Sixteenths(std::int32_t v)
{
    return v >= 0 ? (v + 8) / 16 : -((8 - v) / 16);
}

}  // namespace

Ditherer::Ditherer(std::uint32_t width)
    : width_(width),
      current_((static_cast<std::size_t>(width) + 2) * 3, 0),
      next_((static_cast<std::size_t>(width) + 2) * 3, 0)
{
}

void Ditherer::Row(const std::uint8_t* pixels, std::uint8_t* codes)
{
    const Levels& t = Tables();
    const std::ptrdiff_t step = leftToRight_ ? 1 : -1;
    std::fill(next_.begin(), next_.end(), 0);
    for (std::uint32_t i = 0; i < width_; ++i) {
        const std::size_t x = leftToRight_ ? i : width_ - 1 - i;
        const std::uint8_t* p = pixels + 4 * x;
        // Slot of pixel x in the error rows, and of its neighbours along
        // the scan (ahead) and against it (behind).
        std::int32_t* here = current_.data() + 3 * (x + 1);
        std::int32_t* ahead = here + 3 * step;
        std::int32_t* below = next_.data() + 3 * (x + 1);
        std::int32_t* belowAhead = below + 3 * step;
        std::int32_t* belowBehind = below - 3 * step;
        if (t.exact3[p[0]] && t.exact3[p[1]] && t.exact2[p[2]]) {
            codes[x] = static_cast<std::uint8_t>((t.nearest3[p[0]] << 5) | (t.nearest3[p[1]] << 2) | t.nearest2[p[2]]);
            continue;
        }
        unsigned code[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int want = std::clamp(p[ch] + Sixteenths(here[ch]), 0, 255);
            const unsigned c = ch == 2 ? t.nearest2[want] : t.nearest3[want];
            const int shown = ch == 2 ? ShownLevel2(c) : ShownLevel3(c);
            const std::int32_t e = want - shown;
            code[ch] = c;
            ahead[ch] += 7 * e;
            belowBehind[ch] += 3 * e;
            below[ch] += 5 * e;
            belowAhead[ch] += e;
        }
        codes[x] = static_cast<std::uint8_t>((code[0] << 5) | (code[1] << 2) | code[2]);
    }
    std::swap(current_, next_);
    leftToRight_ = !leftToRight_;
}
