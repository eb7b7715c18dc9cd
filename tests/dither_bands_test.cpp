// The ditherer on its own, fed rows in bands as the header writer feeds it:
// its codes are the model's for pictures whose bands, pieces and row ends
// fall in every place, in bands of 8 rows and of 16 (where the processor
// runs them), one band at a time or several side by side on threads. Built twice: with the compiler's vector lanes and
// with the plain-array ones, which must give the same codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bitmap/dither.h"
#include "dither_model.h"

namespace {

std::vector<std::uint8_t> DitheredCodes(const RgbPicture& p, bool wide, unsigned threads = 0)
{
    // The picture as a store holds it, four bytes a pixel, top row first.
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
        rgba.insert(rgba.end(), p.rgb.begin() + static_cast<std::ptrdiff_t>(i),
                    p.rgb.begin() + static_cast<std::ptrdiff_t>(i + 3));
        rgba.push_back(0xA5);
    }
    Ditherer::UseNarrowBandsForTesting(!wide);
    Ditherer ditherer(p.width, p.height, threads);
    Ditherer::UseNarrowBandsForTesting(false);
    const unsigned band = ditherer.BandRows();
    // A ditherer works in 16 rows wherever they can run, else in 8.
    EXPECT_EQ(band, wide && Ditherer::Avx2BandAvailable() ? 16u : 8u);
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(p.width) * p.height);
    // The oldest band's codes, once it is finished.
    std::uint32_t done = 0;
    auto finish = [&]() {
        ditherer.FinishBand();
        const unsigned count = std::min<std::uint32_t>(band, p.height - done);
        for (unsigned k = 0; k < count; ++k)
            for (std::uint32_t x = 0; x < p.width; ++x)
                codes[static_cast<std::size_t>(done + k) * p.width + x] = ditherer.Codes(k)[x];
        done += count;
    };
    for (std::uint32_t y = 0; y < p.height; y += band) {
        const std::uint8_t* rows[Ditherer::kMaxRows];
        const unsigned count = std::min<std::uint32_t>(band, p.height - y);
        for (unsigned k = 0; k < count; ++k)
            rows[k] = rgba.data() + static_cast<std::size_t>(y + k) * p.width * 4;
        if (ditherer.BandsUnderWay() == ditherer.BandsAtOnce())
            finish();
        ditherer.StartBand(rows, count);
    }
    while (ditherer.BandsUnderWay() > 0)
        finish();
    EXPECT_EQ(done, p.height);
    return codes;
}

// Smooth ramps with a little noise, reaching 0 and 255, so that errors of
// both signs meet the clamps, and some pixels are shown colours.
RgbPicture Noisy(std::uint32_t width, std::uint32_t height)
{
    RgbPicture p {width, height, {}};
    std::uint32_t state = 12345;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const int n = static_cast<int>((state >> 16) % 41) - 20;
            const int base[3] = {static_cast<int>(x * 300 / width) - 20, static_cast<int>(y * 300 / height) - 20,
                                 static_cast<int>((x + y) * 255 / (width + height))};
            for (int b : base) {
                const int v = b + n;
                p.rgb.push_back(static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)));
            }
        }
    return p;
}

TEST(DitherBands, CodesAreTheModelsWhereverBandsPiecesAndRowsEnd)
{
    if (!Ditherer::Avx2BandAvailable())
        std::printf("note: no bands of 16 rows in this build or on this processor; the wide half runs in 8\n");
    // Heights below, at and past a band of 8 and of 16 rows; widths narrower
    // than the lag between rows, and wider than a piece of steps.
    const std::uint32_t shapes[][2] = {{1, 1},   {1, 20}, {2, 9},  {3, 8},    {5, 17},    {16, 7},   {33, 16},
                                       {64, 25}, {7, 33}, {9, 48}, {1030, 3}, {1100, 10}, {2100, 9}, {1040, 18}};
    for (bool wide : {false, true}) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::to_string(shape[0]) + " x " + std::to_string(shape[1]) + (wide ? ", wide" : ""));
            const RgbPicture p = Noisy(shape[0], shape[1]);
            EXPECT_EQ(DitheredCodes(p, wide), ModelCodes(p));
        }
    }
}

TEST(DitherBands, BandsSideBySideGiveTheModelsCodes)
{
    // More bands than threads, fewer, and as many; a last band cut short;
    // rows shorter than the lag between rows and longer than a piece, so
    // that a band waits for the one above it at every place.
    const std::uint32_t shapes[][2] = {{1, 100}, {3, 33}, {40, 50}, {300, 161}, {1030, 64}, {2100, 41}, {4100, 40}};
    for (unsigned threads : {2u, 4u}) {
        for (bool wide : {false, true}) {
            for (const auto& shape : shapes) {
                SCOPED_TRACE(std::to_string(shape[0]) + " x " + std::to_string(shape[1]) + (wide ? ", wide" : "") +
                             ", " + std::to_string(threads) + " threads");
                const RgbPicture p = Noisy(shape[0], shape[1]);
                EXPECT_EQ(DitheredCodes(p, wide, threads), ModelCodes(p));
            }
        }
    }
}

TEST(DitherBands, ShownColoursKeepTheirCodesInEveryLane)
{
    // Every shown colour, in every row of a band, between noisy pixels.
    RgbPicture p = Noisy(64, 24);
    for (std::uint32_t y = 0; y < 24; ++y)
        for (std::uint32_t x = 0; x < 64; x += 3) {
            const unsigned code = (y * 64 + x) % 256;
            ShownColour(static_cast<std::uint8_t>(code), &p.rgb[(y * 64 + x) * 3]);
        }
    for (bool wide : {false, true}) {
        const std::vector<std::uint8_t> codes = DitheredCodes(p, wide);
        for (std::uint32_t y = 0; y < 24; ++y)
            for (std::uint32_t x = 0; x < 64; x += 3)
                EXPECT_EQ(codes[y * 64 + x], (y * 64 + x) % 256) << x << ", " << y << (wide ? ", wide" : "");
        EXPECT_EQ(codes, ModelCodes(p));
    }
}

}  // namespace
