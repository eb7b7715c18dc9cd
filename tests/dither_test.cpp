// Dithering: the codes of an independent model of the error diffusion, the
// colours a display shows exactly, and the error the eye sees.
#include <gtest/gtest.h>

#include <string>

#include "bitmap/dither.h"
#include "dither_model.h"
#include "picture_quality.h"
#include "test_image.h"

namespace {

// The image as a decoder leaves it (bottom-up: stored row 0 is the bottom
// of the picture) from a picture in display order.
void SetPicture(CBitmap& image, const RgbPicture& p)
{
    std::vector<Rgba> stored;
    for (std::uint32_t r = 0; r < p.height; ++r) {
        const std::uint32_t y = p.height - 1 - r;
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::uint8_t* c = &p.rgb[(y * p.width + x) * 3];
            stored.push_back({c[0], c[1], c[2], 0x5A});
        }
    }
    SetImage(image, static_cast<std::int32_t>(p.width), static_cast<std::int32_t>(p.height), stored);
}

// The codes the header writer writes; `wide` false keeps the ditherer to
// bands of 8 rows, so that the writer reads both band heights on every
// machine.
std::vector<std::uint8_t> HeaderCodes(const RgbPicture& p, bool dither, bool wide = true)
{
    CBitmap image;
    SetPicture(image, p);
    HeaderOptions options;
    options.dither = dither;
    Ditherer::UseNarrowBandsForTesting(!wide);
    std::string text;
    image.FormatHeader("img", text, options);
    Ditherer::UseNarrowBandsForTesting(false);
    return CodesOf(text);
}

RgbPicture Gradient(std::uint32_t width, std::uint32_t height)
{
    RgbPicture p {width, height, {}};
    const std::uint32_t wide = width > 1 ? width - 1 : 1, high = height > 1 ? height - 1 : 1;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            p.rgb.push_back(static_cast<std::uint8_t>(x * 255 / wide));
            p.rgb.push_back(static_cast<std::uint8_t>(y * 255 / high));
            p.rgb.push_back(static_cast<std::uint8_t>((x + y) * 255 / (wide + high)));
        }
    return p;
}

TEST(Dither, CodesAreThoseOfTheDiffusionRules)
{
    // A small picture by hand: a 3 x 2 grey of 100, where every step can
    // be worked out. Row 0 left to right: 100 -> level 109 (red, green;
    // error -9) and 85 (blue; +15)...; checked against the model, and the
    // first pixel by hand.
    RgbPicture grey {3, 2, std::vector<std::uint8_t>(18, 100)};
    const std::vector<std::uint8_t> codes = HeaderCodes(grey, true);
    ASSERT_EQ(codes.size(), 6u);
    EXPECT_EQ(codes[0], (3 << 5) | (3 << 2) | 1) << "109, 109, 85";
    EXPECT_EQ(codes, ModelCodes(grey));

    // Pictures with every kind of pixel, odd and even widths, one row and
    // one column, taller than both band heights; the writer reading bands
    // of 8 rows and of 16.
    for (const bool wide : {false, true}) {
        for (const RgbPicture& p :
             {Gradient(17, 9), Gradient(64, 48), Gradient(1, 5), Gradient(6, 1), Gradient(9, 37)}) {
            SCOPED_TRACE(std::to_string(p.width) + " x " + std::to_string(p.height) + (wide ? ", wide" : ", 8 rows"));
            EXPECT_EQ(HeaderCodes(p, true, wide), ModelCodes(p));
        }
    }
}

TEST(Dither, SameInputGivesTheSameBytesAndOnlyPixelCodesChange)
{
    CBitmap image;
    SetPicture(image, Gradient(40, 30));
    HeaderOptions dither;
    dither.dither = true;
    std::string a, b, plain;
    image.FormatHeader("img", a, dither);
    image.FormatHeader("img", b, dither);
    image.FormatHeader("img", plain);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, plain);
    // The same layout: the text differs only inside the elements' digits.
    ASSERT_EQ(a.size(), plain.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != plain[i]) {
            ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(a[i])) && i >= 2 && a[i - 2] != ' ') << i;
        }
    }
}

TEST(Dither, ColoursADisplayShowsExactlyStayUntouched)
{
    // A flat representable area (red 146, green 36, blue 170) next to a
    // gradient whose error reaches into it; and a picture of all 256 shown
    // colours.
    RgbPicture p = Gradient(32, 16);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 8; x < 24; ++x) {
            std::uint8_t* c = &p.rgb[(y * 32 + x) * 3];
            c[0] = 146;
            c[1] = 36;
            c[2] = 170;
        }
    const std::vector<std::uint8_t> codes = HeaderCodes(p, true);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 8; x < 24; ++x)
            EXPECT_EQ(codes[y * 32 + x], (4 << 5) | (1 << 2) | 2) << x << ", " << y;

    RgbPicture all {16, 16, {}};
    std::vector<std::uint8_t> expected;
    for (unsigned code = 0; code < 256; ++code) {
        std::uint8_t shown[3];
        ShownColour(static_cast<std::uint8_t>(code), shown);
        all.rgb.insert(all.rgb.end(), shown, shown + 3);
        expected.push_back(static_cast<std::uint8_t>(code));
    }
    EXPECT_EQ(HeaderCodes(all, true), expected);
}

TEST(Dither, GradientErrorTheEyeSeesIsWellBelowThePlainOne)
{
    const RgbPicture p = Gradient(128, 96);
    const double plain = BlurredError(p, Shown(p.width, p.height, HeaderCodes(p, false)));
    const double dithered = BlurredError(p, Shown(p.width, p.height, HeaderCodes(p, true)));
    EXPECT_GT(plain, 5.0);
    EXPECT_LT(dithered, plain / 4) << "plain " << plain << ", dithered " << dithered;
}

}  // namespace
