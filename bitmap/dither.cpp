#include "dither.h"

#include "lanes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr int kLanes = static_cast<int>(Ditherer::kRows);
static_assert(kLanes == lanes::kCount, "a band is as many rows as there are lanes");
// Each row of a band is kLag pixels behind the row above it, so that the
// three pixels above one it is at have been done: a band takes the width
// plus kSkew steps.
constexpr std::ptrdiff_t kLag = 2;
constexpr std::ptrdiff_t kSkew = kLag * (kLanes - 1);
// Zeros around each row of errors of the row above the band: what the first
// row reads before and after the picture's columns, and where the last row
// leaves its errors of the steps before it reaches the first column.
constexpr std::size_t kPad = kSkew + 2;
// Steps gathered at once: a piece's pixels of the band, 32 KiB, stay near
// the processor; each row's are 4 KiB, a page's worth.
constexpr std::ptrdiff_t kPiece = 1024;
// A piece's pixels of one row fill this many cache lines of 64 bytes.
constexpr std::ptrdiff_t kPixelsPerLine = 16;
constexpr std::ptrdiff_t kLinesPerPiece = kPiece / kPixelsPerLine;
static_assert(kLinesPerPiece * kLanes <= kPiece / 2, "a piece's steps fetch the next piece");

// A hint that these bytes are read soon.
inline void Prefetch(const std::uint8_t* bytes)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(bytes);
#else
    (void)bytes;
#endif
}
// Added to a channel plus its carried error, in sixteenths, so that the
// shift that divides by 16 is applied to a value that is never negative:
// a carried error is a weighted sum of errors of at most half a step of the
// shown levels (18 for red and green, 42 for blue) whose weights add up to
// one.
constexpr int kBias = 64 * 16;

using lanes::Lanes;
using Lane = std::int16_t;

// The factors of the diffusion and of the levels. Multiplications by them
// are one instruction each, on eight lanes; compilers that see the numbers
// turn each into shifts and additions, three or four instructions on the
// processors without three-operand vector instructions, so the lanes get
// them as values read at run time (`Factors`).
constexpr int kSeven = 7, kThree = 3, kFive = 5, kThirtySix = 36, kEightyFive = 0x55;

// The code of the shown level nearest to v (0..255), the lower one on a tie,
// and the level of a code: for one value with numbers, for eight at once
// with factors in lanes.
template <typename T, typename F>
constexpr T NearestCode3(T v, F seven)
{
    return (v * seven + 129) >> 8;
}
template <typename T, typename F>
constexpr T NearestCode2(T v, F three)
{
    return (v * three + 129) >> 8;
}
template <typename T, typename F>
constexpr T Level3(T c, F thirtySix)
{
    return c * thirtySix + (c >> 1);  // (c << 5) | (c << 2) | (c >> 1)
}
template <typename T, typename F>
constexpr T Level2(T c, F eightyFive)
{
    return c * eightyFive;
}

constexpr int Distance(int a, int b)
{
    return a > b ? a - b : b - a;
}
constexpr bool NearestCodesAreExact()
{
    for (int c = 0; c < 8; ++c)
        if (Level3(c, kThirtySix) != ((c << 5) | (c << 2) | (c >> 1)))
            return false;
    for (int v = 0; v < 256; ++v) {
        int best3 = 0, best2 = 0;
        for (int c = 1; c < 8; ++c)
            if (Distance(v, Level3(c, kThirtySix)) < Distance(v, Level3(best3, kThirtySix)))
                best3 = c;
        for (int c = 1; c < 4; ++c)
            if (Distance(v, Level2(c, kEightyFive)) < Distance(v, Level2(best2, kEightyFive)))
                best2 = c;
        if (NearestCode3(v, kSeven) != best3 || NearestCode2(v, kThree) != best2)
            return false;
    }
    return true;
}
static_assert(NearestCodesAreExact(), "the arithmetic codes must be those of the nearest shown levels");

// One channel's errors, a lane for each row of the band: of the pixel before
// each row's current one, of the pixel above it, and what the pixels above
// and above behind give, 5/16 and 1/16 of theirs, in sixteenths.
struct ChannelState {
    Lanes left = lanes::Splat(0);
    Lanes up = lanes::Splat(0);
    Lanes fromAbove = lanes::Splat(0);
};

// The factors, each in eight lanes.
struct Factors {
    Lanes seven, three, five, thirtySix, eightyFive;
};

// One step of the band: lane i is at the pixel `pixels[4 * i]`, all zeros
// where the row has no pixel at this step. `aheadOfFirst` is the error above
// and ahead of the first row's pixel, from the row above the band;
// `lastRowError` receives the last row's error at this step.
inline void Step(const Factors& k, const std::uint8_t* pixels, std::uint8_t* codes, ChannelState* state,
                 const Lane* const aheadOfFirst[3], Lane* const lastRowError[3])
{
    Lanes value[3];
    lanes::LoadPixels(pixels, value);

    // -1 where the colour is one a display shows exactly: the pixel ignores
    // the error carried to it, so it keeps its code and, its error being 0,
    // carries nothing. A lane with no pixel is black, which is shown
    // exactly: it carries nothing either.
    const Lanes exact = (value[0] == Level3(value[0] >> 5, k.thirtySix)) &
                        (value[1] == Level3(value[1] >> 5, k.thirtySix)) & (value[2] == Level2(value[2] >> 6, k.eightyFive));

    Lanes code = lanes::Splat(0);
    for (int ch = 0; ch < 3; ++ch) {
        ChannelState& s = state[ch];
        // Above and ahead: the first row's from the row above the band, each
        // other row's from the row above it, which made it a step ago.
        const Lanes ahead = lanes::ShiftIn(*aheadOfFirst[ch], s.left);
        const Lanes carried = s.left * k.seven + ahead * k.three + s.fromAbove;
        s.fromAbove = ahead * k.five + s.up;
        s.up = ahead;
        // The value plus the carried error, rounded half up, clamped to
        // 0..255, all plus kBias / 16.
        Lanes v = ((value[ch] << 4) + (8 + kBias) + (carried & ~exact)) >> 4;
        v = lanes::Min(lanes::Max(v, lanes::Splat(kBias / 16)), lanes::Splat(255 + kBias / 16)) - kBias / 16;
        Lanes c, level;
        if (ch == 2) {
            c = NearestCode2(v, k.three);
            level = Level2(c, k.eightyFive);
        } else {
            c = NearestCode3(v, k.seven);
            level = Level3(c, k.thirtySix);
            c = c << (ch == 0 ? 5 : 2);
        }
        code = code | c;
        s.left = v - level;
        *lastRowError[ch] = lanes::Last(s.left);
    }
    lanes::StoreBytes(code, codes);
}

}  // namespace

Ditherer::Ditherer(std::uint32_t width)
    : width_(width),
      factors_{kSeven, kThree, kFive, kThirtySix, kEightyFive},
      stepPixels_(static_cast<std::size_t>(kPiece) * kLanes * 4),
      stepCodes_((static_cast<std::size_t>(width) + kSkew) * kLanes)
{
    for (std::vector<Lane>& row : above_)
        row.assign(static_cast<std::size_t>(width) + 2 * kPad, 0);
}

void Ditherer::Rows(const std::uint8_t* const* rows, unsigned count)
{
    const std::ptrdiff_t width = width_;
    const std::ptrdiff_t steps = width + kSkew;
    const int lanes = static_cast<int>(std::min<unsigned>(count, kRows));

    // Each channel's errors of the row above the band, from its column 0.
    Lane* const above[3] = {above_[0].data() + kPad, above_[1].data() + kPad, above_[2].data() + kPad};
    // Before the first step: the first row's pixels above and above behind
    // column -1; every other row's are before the picture.
    ChannelState state[3];
    for (int ch = 0; ch < 3; ++ch) {
        state[ch].up = lanes::ShiftIn(above[ch][0], lanes::Splat(0));
        state[ch].fromAbove = lanes::ShiftIn(static_cast<Lane>(5 * above[ch][0] + above[ch][-1]), lanes::Splat(0));
    }

    // The factors from the object, where the compiler does not see them.
    Factors factors;
    factors.seven = lanes::Splat(factors_[0]);
    factors.three = lanes::Splat(factors_[1]);
    factors.five = lanes::Splat(factors_[2]);
    factors.thirtySix = lanes::Splat(factors_[3]);
    factors.eightyFive = lanes::Splat(factors_[4]);
    std::uint8_t* const pixels = stepPixels_.data();
    std::uint8_t* const stepCodes = stepCodes_.data();
    for (std::ptrdiff_t t0 = 0; t0 < steps; t0 += kPiece) {
        const std::ptrdiff_t n = std::min(kPiece, steps - t0);
        // Lane i is at column t - kLag * i in step t; the steps where that
        // is one of the row's pixels are [first, last) of this piece, and
        // [inner, outer) are those where it is for every lane.
        std::ptrdiff_t first[kLanes], last[kLanes];
        std::ptrdiff_t inner = 0, outer = n;
        for (int i = 0; i < kLanes; ++i) {
            first[i] = std::clamp(kLag * i - t0, std::ptrdiff_t{0}, n);
            last[i] = i < lanes ? std::clamp(width + kLag * i - t0, first[i], n) : first[i];
            inner = std::max(inner, first[i]);
            outer = std::min(outer, last[i]);
        }
        outer = std::max(inner, outer);
        // Lane by lane where some lanes have no pixel; in the middle, step
        // by step, so that the rows are read side by side, each in order.
        for (int i = 0; i < kLanes; ++i) {
            std::uint8_t* slot = pixels + 4 * i;
            const std::uint8_t* row = rows[i < lanes ? i : 0];
            const std::ptrdiff_t column = t0 - kLag * i;  // at step 0 of the piece
            const std::ptrdiff_t edges[2][2] = {{0, inner}, {outer, n}};
            for (const auto& edge : edges) {
                for (std::ptrdiff_t s = edge[0]; s < edge[1]; ++s) {
                    if (s >= first[i] && s < last[i])
                        std::memcpy(slot + 4 * kLanes * s, row + 4 * (column + s), 4);
                    else
                        std::memset(slot + 4 * kLanes * s, 0, 4);
                }
            }
        }
        for (std::ptrdiff_t s = inner; s < outer; ++s)
            for (int i = 0; i < kLanes; ++i)
                std::memcpy(pixels + 4 * (kLanes * s + i), rows[i] + 4 * (t0 + s - kLag * i), 4);

        // While the steps run, the next piece's pixels are fetched, a line
        // of one row every other step: the processor's own fetching ahead
        // stops at the end of a page, which is where a row's piece ends.
        const std::ptrdiff_t next = t0 + kPiece;
        for (std::ptrdiff_t s = 0; s < n; ++s) {
            const std::ptrdiff_t t = t0 + s;
            if ((s & 1) == 0) {
                const std::ptrdiff_t line = s / 2;
                const int lane = static_cast<int>(line / kLinesPerPiece);
                const std::ptrdiff_t column = next - kLag * lane + (line % kLinesPerPiece) * kPixelsPerLine;
                if (lane < lanes && column >= 0 && column < width)
                    Prefetch(rows[lane] + 4 * column);
            }
            const Lane* const ahead[3] = {above[0] + t + 1, above[1] + t + 1, above[2] + t + 1};
            Lane* const out[3] = {above[0] + t - kSkew, above[1] + t - kSkew, above[2] + t - kSkew};
            Step(factors, pixels + 4 * kLanes * s, stepCodes + kLanes * t, state, ahead, out);
        }
    }
}

const std::uint8_t* Ditherer::Codes(unsigned row) const
{
    // Row i's pixel x was done in step x + kLag * i, as lane i.
    return stepCodes_.data() + (kLag * row * kLanes + row);
}
