// The ditherer's band of N rows (8 or 16), for dither.cpp and for the AVX2
// band (dither_avx2.cpp), the file compiled for wider vector instructions. The template has internal linkage,
// like the lanes, so that each file keeps its own copy.
#ifndef BMP332_BITMAP_DITHER_BAND_H
#define BMP332_BITMAP_DITHER_BAND_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dither.h"
#include "lanes.h"

// The same memory as plain pointers, for the band's code: the file compiled
// for AVX2 must use no function that other files use too (a library
// template the compiler leaves out of line, say), since the linker keeps
// one copy of such a function for the whole program, and it might keep the
// one only AVX2 processors can run.
struct BandMemory {
    std::ptrdiff_t width;
    const std::int16_t* factors;
    const std::int16_t* above[3];  // the errors read, at column 0
    std::int16_t* below[3];  // where the last row's go, at column 0
    std::ptrdiff_t aboveStep;  // 1, or 0 where one element stands for every column
    std::uint8_t* stepPixels;
    std::uint8_t* stepCodes;
    std::uint8_t* rowCodes;
    // Where bands run side by side, each on its own thread behind the band
    // above it: called before every kSyncSteps steps with the steps done,
    // to say how far this band has got, and the steps of the band above
    // that the next ones read, to wait for them (0 at the band's end, to
    // wait for nothing). Null for a band on its own.
    void (*sync)(void* context, std::ptrdiff_t done, std::ptrdiff_t needed);
    void* syncContext;
};

// What a ditherer keeps from band to band.
struct DitherBuffers {
    std::uint32_t width = 0;
    // The factors of the diffusion and of the levels (7, 3, 5, 36, 0x55),
    // read at run time: see `kSeven`.
    std::int16_t factors[5] = {};
    // Each channel's errors of the row above the next band, with kPad zeros
    // before and after. A picture of one band has no next band: its rows
    // are then 2 * kPad zeros, read in every step, and its last row's
    // errors go to `unused`, so that no memory grows with the width.
    std::vector<std::int16_t> above[3];
    std::vector<std::int16_t> unused[3];
    std::ptrdiff_t aboveStep = 1;  // 1, or 0 for a picture of one band

    // A band's own memory: one for each band under way at once.
    struct Band {
        // One piece of the band's steps: the pixels each row is at in each
        // step, and the codes of each step, a byte a row.
        std::vector<std::uint8_t> stepPixels;
        std::vector<std::uint8_t> stepCodes;
        // The band's codes, row after row, `width` bytes each.
        std::vector<std::uint8_t> rowCodes;
    };
    std::vector<Band> bands;

    // The view of this memory that band k's code works on.
    BandMemory View(std::size_t k);
};

namespace dither {

// Each row of a band is kLag pixels behind the row above it, so that the
// three pixels above one it is at have been done: a band of N rows takes the
// width plus kLag * (N - 1) steps.
constexpr std::ptrdiff_t kLag = 2;
constexpr int kMaxRows = static_cast<int>(Ditherer::kMaxRows);
// Zeros around each row of errors of the row above the band: what the first
// row reads before and after the picture's columns, and where the last row
// leaves its errors of the steps before it reaches the first column.
constexpr std::size_t kPad = kLag * (kMaxRows - 1) + 2;
// Steps gathered at once: a piece's pixels of the band, 32 or 64 KiB, stay
// near the processor; each row's are 4 KiB, a page's worth.
constexpr std::ptrdiff_t kPiece = 1024;
// Steps between the calls that tell the band below how far this one has got.
constexpr std::ptrdiff_t kSyncSteps = 128;
// A piece's pixels of one row fill this many cache lines of 64 bytes.
constexpr std::ptrdiff_t kPixelsPerLine = 16;
constexpr std::ptrdiff_t kLinesPerPiece = kPiece / kPixelsPerLine;
// Added to a channel plus its carried error, in sixteenths, so that the
// shift that divides by 16 is applied to a value that is never negative:
// a carried error is a weighted sum of errors of at most half a step of the
// shown levels (18 for red and green, 42 for blue) whose weights add up to
// one.
constexpr int kBias = 64 * 16;

// The factors of the diffusion and of the levels. Multiplications by them
// are one instruction each, on all lanes; compilers that see the numbers
// turn each into shifts and additions, three or four instructions on the
// processors without three-operand vector instructions, so the lanes get
// them as values read at run time (`Factors`).
constexpr int kSeven = 7, kThree = 3, kFive = 5, kThirtySix = 36, kEightyFive = 0x55;

namespace {

// The code of the shown level nearest to v (0..255), the lower one on a tie,
// and the level of a code: for one value with numbers, for all lanes at once
// with factors in lanes.
template <typename T, typename F> constexpr T NearestCode3(T v, F seven)
{
    return (v * seven + 129) >> 8;
}
template <typename T, typename F> constexpr T NearestCode2(T v, F three)
{
    return (v * three + 129) >> 8;
}
template <typename T, typename F> constexpr T Level3(T c, F thirtySix)
{
    return c * thirtySix + (c >> 1);  // (c << 5) | (c << 2) | (c >> 1)
}
template <typename T, typename F> constexpr T Level2(T c, F eightyFive)
{
    return c * eightyFive;
}

using Lane = std::int16_t;

inline std::ptrdiff_t Smaller(std::ptrdiff_t a, std::ptrdiff_t b)
{
    return a < b ? a : b;
}
inline std::ptrdiff_t Larger(std::ptrdiff_t a, std::ptrdiff_t b)
{
    return a > b ? a : b;
}
inline std::ptrdiff_t Within(std::ptrdiff_t v, std::ptrdiff_t low, std::ptrdiff_t high)
{
    return Smaller(Larger(v, low), high);
}

// A hint that these bytes are read soon.
inline void Prefetch(const std::uint8_t* bytes)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(bytes);
#else
    (void)bytes;
#endif
}

// The factors, each in all lanes.
template <int N> struct Factors {
    lanes::Lanes<N> seven, three, five, thirtySix, eightyFive;
};

// One channel's errors, a lane for each row of the band: of the pixel before
// each row's current one, of the pixel above it, and what the pixels above
// and above behind give, 5/16 and 1/16 of theirs, in sixteenths.
template <int N> struct ChannelState {
    lanes::Lanes<N> left = lanes::Splat<N>(0);
    lanes::Lanes<N> up = lanes::Splat<N>(0);
    lanes::Lanes<N> fromAbove = lanes::Splat<N>(0);
};

// One step of the band: lane i is at the pixel `pixels[4 * i]`, all zeros
// where the row has no pixel at this step. `aheadOfFirst` is the error above
// and ahead of the first row's pixel, from the row above the band;
// `lastRowError` receives the last row's error at this step.
template <int N>
inline void Step(const Factors<N>& k, const std::uint8_t* pixels, std::uint8_t* codes, ChannelState<N>* state,
                 const Lane* const aheadOfFirst[3], Lane* const lastRowError[3])
{
    using Lanes = lanes::Lanes<N>;
    Lanes value[3];
    lanes::LoadPixels<N>(pixels, value);

    // -1 where the colour is one a display shows exactly: the pixel ignores
    // the error carried to it, so it keeps its code and, its error being 0,
    // carries nothing. A lane with no pixel is black, which is shown
    // exactly: it carries nothing either.
    const Lanes exact = (value[0] == Level3(value[0] >> 5, k.thirtySix)) &
                        (value[1] == Level3(value[1] >> 5, k.thirtySix)) &
                        (value[2] == Level2(value[2] >> 6, k.eightyFive));

    Lanes code = lanes::Splat<N>(0);
    for (int ch = 0; ch < 3; ++ch) {
        ChannelState<N>& s = state[ch];
        // Above and ahead: the first row's from the row above the band, each
        // other row's from the row above it, which made it a step ago.
        const Lanes ahead = lanes::ShiftIn<N>(*aheadOfFirst[ch], s.left);
        const Lanes carried = s.left * k.seven + ahead * k.three + s.fromAbove;
        s.fromAbove = ahead * k.five + s.up;
        s.up = ahead;
        // The value plus the carried error, rounded half up, clamped to
        // 0..255, all plus kBias / 16.
        Lanes v = ((value[ch] << 4) + (8 + kBias) + (carried & ~exact)) >> 4;
        v = lanes::Min<N>(lanes::Max<N>(v, lanes::Splat<N>(kBias / 16)), lanes::Splat<N>(255 + kBias / 16)) -
            kBias / 16;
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
        *lastRowError[ch] = lanes::Last<N>(s.left);
    }
    lanes::StoreBytes<N>(code, codes);
}

// A piece's codes, lane i of step s at stepCodes[N * s + i], into the
// band's rows: row i's pixel x, done in step x + kLag * i.
template <int N> inline void CopyRowCodes(const BandMemory& b, std::ptrdiff_t t0, std::ptrdiff_t n, int rowCount)
{
    for (int i = 0; i < rowCount; ++i) {
        const std::ptrdiff_t begin = Larger(t0 - kLag * i, 0);
        const std::ptrdiff_t end = Smaller(t0 + n - kLag * i, b.width);
        std::uint8_t* row = b.rowCodes + b.width * i;
        const std::uint8_t* step = b.stepCodes + i - N * (t0 - kLag * i);
        for (std::ptrdiff_t x = begin; x < end; ++x)
            row[x] = step[N * x];
    }
}

// The codes of the next `count` rows (at most N) into b.rowCodes: row i's
// pixel x at width * i + x.
template <int N> void DitherBand(const BandMemory& b, const std::uint8_t* const* rows, unsigned count)
{
    static_assert(N <= kMaxRows, "the padding holds the longest band");
    static_assert(kLinesPerPiece * N <= kPiece, "a piece's steps fetch the next piece");
    constexpr std::ptrdiff_t kSkew = kLag * (N - 1);
    const std::ptrdiff_t width = b.width;
    const std::ptrdiff_t steps = width + kSkew;
    const int rowCount = count < static_cast<unsigned>(N) ? static_cast<int>(count) : N;

    // Each channel's errors of the row above the band, from its column 0,
    // and where the last row leaves its own.
    const Lane* const above[3] = {b.above[0], b.above[1], b.above[2]};
    Lane* const below[3] = {b.below[0], b.below[1], b.below[2]};
    const std::ptrdiff_t aboveStep = b.aboveStep;
    // Step t reads the errors of columns up to t + 1 of the row above the
    // band, which the band above leaves in its step t + 1 + kSkew (the
    // start reads columns -1 and 0).
    auto sync = [&b, steps](std::ptrdiff_t done) {
        if (b.sync != nullptr)
            b.sync(b.syncContext, done, done < steps ? Smaller(done + kSyncSteps + kSkew + 1, steps) : 0);
    };
    sync(0);
    // Before the first step: the first row's pixels above and above behind
    // column -1; every other row's are before the picture.
    ChannelState<N> state[3];
    for (int ch = 0; ch < 3; ++ch) {
        state[ch].up = lanes::ShiftIn<N>(above[ch][0], lanes::Splat<N>(0));
        state[ch].fromAbove =
            lanes::ShiftIn<N>(static_cast<Lane>(5 * above[ch][0] + above[ch][-1]), lanes::Splat<N>(0));
    }

    // The factors from the buffers, where the compiler does not see them.
    Factors<N> factors;
    factors.seven = lanes::Splat<N>(b.factors[0]);
    factors.three = lanes::Splat<N>(b.factors[1]);
    factors.five = lanes::Splat<N>(b.factors[2]);
    factors.thirtySix = lanes::Splat<N>(b.factors[3]);
    factors.eightyFive = lanes::Splat<N>(b.factors[4]);
    std::uint8_t* const pixels = b.stepPixels;
    std::uint8_t* const stepCodes = b.stepCodes;
    for (std::ptrdiff_t t0 = 0; t0 < steps; t0 += kPiece) {
        const std::ptrdiff_t n = Smaller(kPiece, steps - t0);
        // Lane i is at column t - kLag * i in step t; the steps where that
        // is one of the row's pixels are [first, last) of this piece, and
        // [inner, outer) are those where it is for every lane.
        std::ptrdiff_t first[static_cast<std::size_t>(N)], last[static_cast<std::size_t>(N)];
        std::ptrdiff_t inner = 0, outer = n;
        for (int i = 0; i < N; ++i) {
            first[i] = Within(kLag * i - t0, 0, n);
            last[i] = i < rowCount ? Within(width + kLag * i - t0, first[i], n) : first[i];
            inner = Larger(inner, first[i]);
            outer = Smaller(outer, last[i]);
        }
        outer = Larger(inner, outer);
        // Lane by lane where some lanes have no pixel; in the middle, step
        // by step, so that the rows are read side by side, each in order.
        for (int i = 0; i < N; ++i) {
            std::uint8_t* slot = pixels + 4 * i;
            const std::uint8_t* row = rows[i < rowCount ? i : 0];
            const std::ptrdiff_t column = t0 - kLag * i;  // at step 0 of the piece
            const std::ptrdiff_t edges[2][2] = {{0, inner}, {outer, n}};
            for (const auto& edge : edges) {
                for (std::ptrdiff_t s = edge[0]; s < edge[1]; ++s) {
                    if (s >= first[i] && s < last[i])
                        std::memcpy(slot + 4 * N * s, row + 4 * (column + s), 4);
                    else
                        std::memset(slot + 4 * N * s, 0, 4);
                }
            }
        }
        for (std::ptrdiff_t s = inner; s < outer; ++s)
            for (int i = 0; i < N; ++i)
                std::memcpy(pixels + 4 * (N * s + i), rows[i] + 4 * (t0 + s - kLag * i), 4);

        // While the steps run, the next piece's pixels are fetched, a line
        // of one row every 16 / N steps: the processor's own fetching ahead
        // stops at the end of a page, which is where a row's piece ends.
        const std::ptrdiff_t next = t0 + kPiece;
        for (std::ptrdiff_t s = 0; s < n; ++s) {
            const std::ptrdiff_t t = t0 + s;
            if (t % kSyncSteps == 0 && t > 0)
                sync(t);
            if ((s * N) % kPixelsPerLine == 0) {
                const std::ptrdiff_t line = s * N / kPixelsPerLine;
                const int lane = static_cast<int>(line / kLinesPerPiece);
                const std::ptrdiff_t column = next - kLag * lane + (line % kLinesPerPiece) * kPixelsPerLine;
                if (lane < rowCount && column >= 0 && column < width)
                    Prefetch(rows[lane] + 4 * column);
            }
            const std::ptrdiff_t a = (t + 1) * aboveStep, o = (t - kSkew) * aboveStep;
            const Lane* const ahead[3] = {above[0] + a, above[1] + a, above[2] + a};
            Lane* const out[3] = {below[0] + o, below[1] + o, below[2] + o};
            Step<N>(factors, pixels + 4 * N * s, stepCodes + N * s, state, ahead, out);
        }
        CopyRowCodes<N>(b, t0, n, rowCount);
    }
    sync(steps);
}

}  // namespace

// The AVX2 band: 16 rows, compiled for AVX2 (dither_avx2.cpp), in builds
// that have it (BMP332_AVX2_BAND); dither.cpp runs it only where the
// processor has AVX2.
void DitherBandAvx2(const BandMemory& b, const std::uint8_t* const* rows, unsigned count);

}  // namespace dither

#endif
