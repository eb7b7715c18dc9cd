/*
 * Turns rows of 4-byte pixels into 3-3-2 codes, spreading each pixel's error over its neighbours.
 * The constructor settles the key's substitute once. DitherRow then works through two error rows
 * that it swaps at the end, so each call depends on the one before and an object serves a single
 * pass over one image. KeyRow applies the same key rules, without diffusion, to codes that already
 * exist.
 */
#include "row_ditherer.h"

#include <algorithm>
#include <cstdlib>

namespace {

unsigned ChannelCode(std::uint8_t code, int channel)
{
    return channel == 0 ? code >> 5 : channel == 1 ? (code >> 2) & 7 : code & 3;
}

std::uint8_t Combine(const unsigned c[3])
{
    return static_cast<std::uint8_t>((c[0] << 5) | (c[1] << 2) | c[2]);
}

// Floor division by 16 of a sum of sixteenths.
int FloorDiv16(int v)
{
    // Plain division truncates toward zero, so negatives are biased first: -1 gives -(16 / 16) =
    // -1, not 0.
    return v >= 0 ? v / 16 : -((-v + 15) / 16);
}

}  // namespace

std::uint8_t KeySubstitute(std::uint8_t key, const ShownLevels& levels)
{
    long best = -1;
    std::uint8_t choice = 0;
    for (unsigned code = 0; code < 256; ++code) {
        if (code == key)
            continue;
        long distance = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const long d = static_cast<long>(levels.Level(ch, ChannelCode(static_cast<std::uint8_t>(code), ch))) -
                           static_cast<long>(levels.Level(ch, ChannelCode(key, ch)));
            distance += d * d;
        }
        if (best < 0 || distance < best) {
            best = distance;
            choice = static_cast<std::uint8_t>(code);
        }
    }
    return choice;
}

void KeyRow(const std::uint8_t* pixels, std::uint8_t* codes, std::size_t width, std::uint8_t key,
            std::uint8_t substitute)
{
    for (std::size_t x = 0; x < width; ++x) {
        if (SeeThrough(pixels + 4 * x))
            codes[x] = key;
        else if (codes[x] == key)
            codes[x] = substitute;
    }
}

RowDitherer::RowDitherer(std::uint32_t width, const ShownLevels& levels, std::optional<std::uint8_t> key)
    : width_(width)
    , levels_(levels)
    , key_(key)
    , substitute_(key ? KeySubstitute(*key, levels) : 0)
    , here_((std::size_t {width} + 2) * 3, 0)
    , below_((std::size_t {width} + 2) * 3, 0)
{
}

unsigned RowDitherer::Nearest(int channel, int value) const
{
    const unsigned codes = channel == 2 ? 4 : 8;
    unsigned best = 0;
    for (unsigned c = 1; c < codes; ++c) {
        if (std::abs(value - static_cast<int>(levels_.Level(channel, c))) <
            std::abs(value - static_cast<int>(levels_.Level(channel, best))))
            best = c;
    }
    return best;
}

void RowDitherer::DitherRow(const std::uint8_t* pixels, std::uint8_t* codes)
{
    // After the last swap this holds errors already used, and the loop below only adds to it.
    std::fill(below_.begin(), below_.end(), 0);
    for (std::size_t x = 0; x < width_; ++x) {
        const std::uint8_t* px = pixels + 4 * x;
        if (key_ && SeeThrough(px)) {
            codes[x] = *key_;
            continue;
        }
        unsigned c[3];
        bool exact = true;
        for (int ch = 0; ch < 3; ++ch) {
            c[ch] = Nearest(ch, px[ch]);
            exact = exact && levels_.Level(ch, c[ch]) == px[ch];
        }
        // An exact colour neither takes nor passes on error, so what was sent to it ends here. One
        // that encodes to the key goes on, to get the substitute.
        if (exact && !(key_ && Combine(c) == *key_)) {
            codes[x] = Combine(c);
            continue;
        }
        int value[3];
        for (int ch = 0; ch < 3; ++ch) {
            // The 8 makes the floor round to nearest: 8 sixteenths give 1, -8 give 0, -9 give -1.
            const int v = px[ch] + FloorDiv16(here_[(x + 1) * 3 + static_cast<std::size_t>(ch)] + 8);
            value[ch] = v < 0 ? 0 : (v > 255 ? 255 : v);
            c[ch] = Nearest(ch, value[ch]);
        }
        std::uint8_t code = Combine(c);
        if (key_ && code == *key_) {
            code = substitute_;
            // The error must be measured against the code stored, not the key.
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = ChannelCode(code, ch);
        }
        codes[x] = code;
        for (int ch = 0; ch < 3; ++ch) {
            const int e = value[ch] - static_cast<int>(levels_.Level(ch, c[ch]));
            const std::size_t at = (x + 1) * 3 + static_cast<std::size_t>(ch);
            // The weights sum to 16. An error of 10 sends 70 right, which alone reads back as 78 /
            // 16 = 4. At either end of the row the outer shares land in the spare pixel, which is
            // never read.
            here_[at + 3] += 7 * e;
            below_[at - 3] += 3 * e;
            below_[at] += 5 * e;
            below_[at + 3] += 1 * e;
        }
    }
    here_.swap(below_);
}
