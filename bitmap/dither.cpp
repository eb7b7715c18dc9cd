#include "dither.h"

#include <algorithm>
#include <cstdlib>

namespace {

// An error carried to a pixel is a weighted sum of errors of at most half a
// step of the shown levels (18 for red and green, 43 for blue) whose
// weights add up to one, so a channel plus its carried error lies within
// [-kMargin, 255 + kMargin].
constexpr int kMargin = 64;
constexpr int kSpan = 256 + 2 * kMargin;

// For each channel and each value a channel plus its carried error may
// take: the code of the shown level nearest to the value (clamped to
// 0..255), already in its place in the 3-3-2 byte, and what is left over,
// the error e carried on, also as 7e, the part carried along the row.
struct Quantum {
    std::int16_t sevenErrors;
    std::int8_t error;
    std::uint8_t code;
};

struct Levels {
    Quantum step[3][kSpan];
    Levels()
    {
        static const unsigned kShift[3] = {5, 2, 0};
        for (int ch = 0; ch < 3; ++ch) {
            const unsigned codes = ch == 2 ? 4 : 8;
            auto shown = [ch](unsigned c) { return static_cast<int>(ch == 2 ? ShownLevel2(c) : ShownLevel3(c)); };
            for (int i = 0; i < kSpan; ++i) {
                const int v = std::clamp(i - kMargin, 0, 255);
                unsigned best = 0;
                for (unsigned c = 1; c < codes; ++c) {
                    if (std::abs(v - shown(c)) < std::abs(v - shown(best)))
                        best = c;
                }
                const int left = v - shown(best);
                step[ch][i] = Quantum{static_cast<std::int16_t>(7 * left), static_cast<std::int8_t>(left),
                                   static_cast<std::uint8_t>(best << kShift[ch])};
            }
        }
    }
};

const Levels& Tables()
{
    static const Levels levels;
    return levels;
}

// Bit 0: the value is a shown level of a 3-bit code (red, green); bit 1:
// of a 2-bit code (blue).
struct Exact {
    std::uint8_t bits[256];
    Exact()
    {
        for (unsigned v = 0; v < 256; ++v)
            bits[v] = static_cast<std::uint8_t>((ShownLevel3(v >> 5) == v ? 1 : 0) | (ShownLevel2(v >> 6) == v ? 2 : 0));
    }
};

const Exact& ExactLevels()
{
    static const Exact exact;
    return exact;
}

// One row in one direction, Step +1 (left to right) or -1. `above` holds
// the errors of the row above, which was scanned the other way, and `errors`
// receives this row's, four slots a pixel (the fourth, alpha's, stays 0)
// and a pixel's slots of room at each end. A pixel receives 7/16 of the
// error of the one before it in the scan, and from the row above 3/16 of
// the error above and behind it, 5/16 of the one above it and 1/16 of the
// one above and ahead (in this row's direction).
template <int Step>
void DiffuseRow(const Levels& t, const Exact& exact, const std::uint8_t* pixels, std::uint8_t* codes,
                std::uint32_t width, const std::int16_t* above, std::int16_t* errors, std::uint16_t* start)
{
    if (width == 0)
        return;
    // Each channel's value and what it receives from the row above, in
    // sixteenths, with half a unit for rounding and the margin that keeps
    // the sum positive once the error from the left is added: a pass that
    // compilers vectorise.
    const std::size_t n = static_cast<std::size_t>(width) * 4;
    const std::int16_t* a = above + 4;
    const std::ptrdiff_t side = 4 * Step;
    for (std::size_t k = 0; k < n; ++k) {
        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(k);
        start[k] = static_cast<std::uint16_t>((pixels[k] + kMargin) * 16 + 8 + 3 * a[j - side] + 5 * a[j] +
                                              a[j + side]);
    }

    // One column index x for every array, moving by Step.
    const std::uint8_t* p = pixels;
    const std::uint16_t* s = start;
    std::int16_t* e = errors + 4;
    const std::ptrdiff_t end = Step > 0 ? static_cast<std::ptrdiff_t>(width) : -1;
    std::int32_t ahead[3] = {0, 0, 0};  // 7/16 of the previous pixel's error, in sixteenths
    for (std::ptrdiff_t x = Step > 0 ? 0 : static_cast<std::ptrdiff_t>(width) - 1; x != end; x += Step) {
        const std::uint8_t* px = p + 4 * x;
        // Red first: in most pictures it is rarely a shown level, so the
        // other two are seldom looked at.
        if ((exact.bits[px[0]] & 1) != 0 && (exact.bits[px[1]] & (exact.bits[px[2]] >> 1) & 1) != 0) {
            // A colour the display shows exactly keeps its code and
            // carries nothing on.
            codes[x] = static_cast<std::uint8_t>(t.step[0][px[0] + kMargin].code | t.step[1][px[1] + kMargin].code |
                                                 t.step[2][px[2] + kMargin].code);
            for (int ch = 0; ch < 3; ++ch) {
                ahead[ch] = 0;
                e[4 * x + ch] = 0;
            }
            continue;
        }
        unsigned code = 0;
        for (int ch = 0; ch < 3; ++ch) {
            // The value plus the carried error rounded to the nearest
            // whole (halves up); the margin makes the shift a division.
            const Quantum& q = t.step[ch][static_cast<std::uint32_t>(s[4 * x + ch] + ahead[ch]) >> 4];
            code |= q.code;
            e[4 * x + ch] = q.error;
            ahead[ch] = q.sevenErrors;
        }
        codes[x] = static_cast<std::uint8_t>(code);
    }
}

}  // namespace

Ditherer::Ditherer(std::uint32_t width)
    : width_(width),
      above_((static_cast<std::size_t>(width) + 2) * 4, 0),
      errors_((static_cast<std::size_t>(width) + 2) * 4, 0),
      start_(static_cast<std::size_t>(width) * 4, 0)
{
}

void Ditherer::Row(const std::uint8_t* pixels, std::uint8_t* codes)
{
    const Levels& t = Tables();
    const Exact& exact = ExactLevels();
    if (leftToRight_)
        DiffuseRow<1>(t, exact, pixels, codes, width_, above_.data(), errors_.data(), start_.data());
    else
        DiffuseRow<-1>(t, exact, pixels, codes, width_, above_.data(), errors_.data(), start_.data());
    std::swap(above_, errors_);
    leftToRight_ = !leftToRight_;
}
