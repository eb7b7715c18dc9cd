#include "dither.h"

#include "platform/cpu.h"
#include "platform/ordered_work.h"
#include "platform/progress_counter.h"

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

BandMemory DitherBuffers::View(std::size_t k)
{
    std::vector<std::int16_t>* const below = aboveStep == 0 ? unused : above;
    return BandMemory {static_cast<std::ptrdiff_t>(width),
                       factors,
                       {above[0].data() + dither::kPad, above[1].data() + dither::kPad, above[2].data() + dither::kPad},
                       {below[0].data() + dither::kPad, below[1].data() + dither::kPad, below[2].data() + dither::kPad},
                       aboveStep,
                       bands[k].stepPixels.data(),
                       bands[k].stepCodes.data(),
                       bands[k].rowCodes.data(),
                       nullptr,
                       nullptr};
}

// The bands under way: band k (counted from the picture's first) in slot
// (k / bandsPerSlot) % slots. Every band reads and writes the one row of errors between
// bands, each column after the band above has left it there: band k raises
// its count to k * (steps + 1) plus its steps done, so that the counts only
// rise as slots are used again, and waits for the band above's.
struct Ditherer::Bands {
    struct Slot {
        // The rows StartBand was given.
        const std::uint8_t* rows[kMaxRows] = {};
        unsigned count = 0;
        ProgressCounter progress;
        // What the band's sync is told, set by the band's own thread.
        const ProgressCounter* above = nullptr;  // none for the picture's first band
        std::int64_t base = 0;
        std::int64_t aboveBase = 0;
    };

    Bands(std::size_t slotCount, std::size_t perSlot, unsigned threads)
        : slots(slotCount)
        , bandsPerSlot(perSlot)
        , work(threads)
    {
    }

    static void Sync(void* context, std::ptrdiff_t done, std::ptrdiff_t needed)
    {
        Slot& slot = *static_cast<Slot*>(context);
        slot.progress.Raise(slot.base + done);
        if (needed > 0 && slot.above != nullptr)
            slot.above->WaitFor(slot.aboveBase + needed);
    }

    std::vector<Slot> slots;
    std::size_t bandsPerSlot;
    std::int64_t stepsPlusOne = 0;
    std::size_t started = 0;
    std::size_t finished = 0;
    OrderedWork work;  // last, so that it waits for its bands before the slots go
};

bool Ditherer::Avx2BandAvailable()
{
    return dither::BestBand().rows == 16;
}

void Ditherer::UseNarrowBandsForTesting(bool narrow)
{
    dither::CurrentBand() = narrow ? dither::BandChoice {8, dither::DitherBand<8>} : dither::BestBand();
}

unsigned Ditherer::NextBandRows()
{
    return dither::CurrentBand().rows;
}

Ditherer::Ditherer(std::uint32_t width, std::uint32_t height, unsigned threads)
    : Ditherer(width, height, threads, Slots {threads, 1})
{
}

Ditherer::Ditherer(std::uint32_t width, std::uint32_t height, Slots slots)
    : Ditherer(width, height, 0, slots)
{
}

Ditherer::Ditherer(std::uint32_t width, std::uint32_t height, unsigned threads, Slots slotsAsked)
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
    // A slot for each thread or job, where there are bands enough.
    const std::uint32_t bandCount = height / bandRows_ + (height % bandRows_ != 0 ? 1 : 0);
    if (oneBand) {
        threads = 0;
        slotsAsked.slots = 1;
    }
    const std::size_t perSlot = std::max(1u, slotsAsked.bandsPerSlot);
    const std::size_t slots = std::max<std::size_t>(
        1, std::min<std::size_t>(slotsAsked.slots, bandCount / perSlot + (bandCount % perSlot != 0 ? 1 : 0)));
    b.bands.resize(slots);
    for (DitherBuffers::Band& band : b.bands) {
        band.stepPixels.resize(static_cast<std::size_t>(dither::kPiece) * bandRows_ * 4);
        band.stepCodes.resize(static_cast<std::size_t>(dither::kPiece) * bandRows_);
        band.rowCodes.resize(static_cast<std::size_t>(width) * std::min<std::uint32_t>(height, bandRows_));
    }
    bands_ = std::make_unique<Bands>(slots, perSlot, slots > 1 ? threads : 0);
    bands_->stepsPlusOne = std::int64_t {width} + dither::kLag * (bandRows_ - 1) + 1;
}

Ditherer::~Ditherer() = default;

void Ditherer::DitherRows(const std::uint8_t* const* rows, unsigned count)
{
    StartBand(rows, count);
    FinishBand();
}

unsigned Ditherer::BandsAtOnce() const
{
    return static_cast<unsigned>(bands_->slots.size());
}

unsigned Ditherer::BandsUnderWay() const
{
    return static_cast<unsigned>(bands_->started - bands_->finished);
}

void Ditherer::StartBand(const std::uint8_t* const* rows, unsigned count, std::function<void()> first)
{
    Bands& s = *bands_;
    if (BandsUnderWay() == BandsAtOnce())
        FinishBand();  // its slot is the one to use
    const std::size_t k = s.started++;
    Bands::Slot& slot = s.slots[SlotOf(k)];
    slot.count = std::min(count, bandRows_);
    std::copy(rows, rows + slot.count, slot.rows);
    s.work.Start([this, k, &slot, first]() {
        if (first)
            first();
        Band(k, slot.rows, slot.count);
    });
}

std::size_t Ditherer::SlotOf(std::size_t k) const
{
    return (k / bands_->bandsPerSlot) % bands_->slots.size();
}

void Ditherer::Band(std::size_t k, const std::uint8_t* const* rows, unsigned count)
{
    Bands& s = *bands_;
    const std::size_t index = SlotOf(k);
    BandMemory view = buffers_->View(index);
    if (s.slots.size() > 1) {
        Bands::Slot& slot = s.slots[index];
        slot.base = static_cast<std::int64_t>(k) * s.stepsPlusOne;
        slot.above = k > 0 ? &s.slots[SlotOf(k - 1)].progress : nullptr;
        slot.aboveBase = slot.base - s.stepsPlusOne;
        view.sync = &Bands::Sync;
        view.syncContext = &slot;
    }
    band_(view, rows, std::min(count, bandRows_));
}

const std::uint8_t* Ditherer::BandCodes(std::size_t k, unsigned row) const
{
    return buffers_->bands[SlotOf(k)].rowCodes.data() + static_cast<std::size_t>(row) * buffers_->width;
}

void Ditherer::FinishBand()
{
    Bands& s = *bands_;
    if (BandsUnderWay() == 0)
        return;
    s.work.WaitOldest();
    ++s.finished;
}

bool Ditherer::OldestWorkedOut() const
{
    return bands_->work.OldestDone();
}

const std::uint8_t* Ditherer::Codes(unsigned row) const
{
    return BandCodes(bands_->finished - 1, row);
}
