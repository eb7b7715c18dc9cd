#include "dither.h"

#include "platform/cpu.h"

#include "dither_band.h"
#include "shown_levels.h"

#include <algorithm>

namespace dither {
namespace {

constexpr int Distance(int a, int b)
{
    return a > b ? a - b : b - a;
}

// The arithmetic codes are those of the nearest shown levels, and the
// arithmetic levels those a display shows.
constexpr bool NearestCodesAreExact()
{
    for (int c = 0; c < 8; ++c)
        if (Level3(c, kThirtySix) != static_cast<int>(ShownLevel3(static_cast<unsigned>(c))))
            return false;
    for (int c = 0; c < 4; ++c)
        if (Level2(c, kEightyFive) != static_cast<int>(ShownLevel2(static_cast<unsigned>(c))))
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

// The band every ditherer runs, picked once: the AVX2 band where the build
// has it and the processor runs it, else bands of 8 rows.
struct BandChoice {
    unsigned rows;
    Ditherer::BandFunction run;
};

BandChoice BestBand()
{
#if defined(BMP332_AVX2_BAND)
    if (ProcessorHasAvx2())
        return {16, DitherBandAvx2};
#endif
    return {8, DitherBand<8>};
}

BandChoice& CurrentBand()
{
    static BandChoice choice = BestBand();
    return choice;
}

}  // namespace
}  // namespace dither

BandMemory DitherBuffers::View()
{
    std::vector<std::int16_t>* const below = aboveStep == 0 ? unused : above;
    return BandMemory {static_cast<std::ptrdiff_t>(width),
                       factors,
                       {above[0].data() + dither::kPad, above[1].data() + dither::kPad, above[2].data() + dither::kPad},
                       {below[0].data() + dither::kPad, below[1].data() + dither::kPad, below[2].data() + dither::kPad},
                       aboveStep,
                       stepPixels.data(),
                       stepCodes.data(),
                       rowCodes.data()};
}

bool Ditherer::Avx2BandAvailable()
{
    return dither::BestBand().rows == 16;
}

void Ditherer::UseNarrowBandsForTesting(bool narrow)
{
    dither::CurrentBand() = narrow ? dither::BandChoice {8, dither::DitherBand<8>} : dither::BestBand();
}

Ditherer::Ditherer(std::uint32_t width, std::uint32_t height)
    : bandRows_(dither::CurrentBand().rows)
    , band_(dither::CurrentBand().run)
    , buffers_(std::make_unique<DitherBuffers>())
{
    DitherBuffers& b = *buffers_;
    b.width = width;
    const std::int16_t factors[5] = {dither::kSeven, dither::kThree, dither::kFive, dither::kThirtySix,
                                     dither::kEightyFive};
    std::copy(factors, factors + 5, b.factors);
    // Every memory that grows with the width grows with the band's rows
    // too: a short picture keeps its codes and no errors for a next band.
    const bool oneBand = height <= bandRows_;
    b.aboveStep = oneBand ? 0 : 1;
    for (int ch = 0; ch < 3; ++ch) {
        b.above[ch].assign((oneBand ? 0 : static_cast<std::size_t>(width)) + 2 * dither::kPad, 0);
        b.unused[ch].assign(oneBand ? 2 * dither::kPad : 0, 0);
    }
    b.stepPixels.resize(static_cast<std::size_t>(dither::kPiece) * bandRows_ * 4);
    b.stepCodes.resize(static_cast<std::size_t>(dither::kPiece) * bandRows_);
    b.rowCodes.resize(static_cast<std::size_t>(width) * std::min<std::uint32_t>(height, bandRows_));
}

Ditherer::~Ditherer() = default;

void Ditherer::DitherRows(const std::uint8_t* const* rows, unsigned count)
{
    band_(buffers_->View(), rows, count);
}

const std::uint8_t* Ditherer::Codes(unsigned row) const
{
    return buffers_->rowCodes.data() + static_cast<std::size_t>(row) * buffers_->width;
}
