// PNG pictures made by the tests' own writer from known samples decode to
// those samples: every colour type and bit depth, interlaced or not, odd
// sizes, tRNS; and a broken PNG is refused with its reason.
#include <gtest/gtest.h>

#include <string>

#include "png_builder.h"
#include "test_image.h"

namespace {

// A sample of `depth` bits as 8: bits repeated below 8, the high byte of 16.
std::uint8_t To8(std::uint16_t v, int depth)
{
    if (depth == 16)
        return static_cast<std::uint8_t>(v >> 8);
    unsigned out = 0;
    for (int bits = 0; bits < 8; bits += depth)
        out = (out << depth) | v;
    return static_cast<std::uint8_t>(out);
}

// What the picture's pixels are, worked out from its samples by the rules
// of the format.
std::vector<Rgba> Expected(const PngPicture& p)
{
    const std::size_t channels = static_cast<std::size_t>(ChannelsOf(p.colourType));
    std::vector<Rgba> out;
    for (std::size_t k = 0; k < std::size_t {p.width} * p.height; ++k) {
        const std::uint16_t* s = &p.samples[k * channels];
        Rgba px {};
        switch (p.colourType) {
        case 0:
        case 4: {
            const std::uint8_t g = To8(s[0], p.bitDepth);
            px = {g, g, g, p.colourType == 4 ? To8(s[1], p.bitDepth) : std::uint8_t {255}};
            if (!p.key.empty() && s[0] == p.key[0])
                px[3] = 0;
            break;
        }
        case 2:
        case 6:
            px = {To8(s[0], p.bitDepth), To8(s[1], p.bitDepth), To8(s[2], p.bitDepth),
                  p.colourType == 6 ? To8(s[3], p.bitDepth) : std::uint8_t {255}};
            if (!p.key.empty() && s[0] == p.key[0] && s[1] == p.key[1] && s[2] == p.key[2])
                px[3] = 0;
            break;
        case 3: {
            const auto& c = p.palette.at(s[0]);
            px = {c[0], c[1], c[2], s[0] < p.paletteAlpha.size() ? p.paletteAlpha[s[0]] : std::uint8_t {255}};
            break;
        }
        default:
            break;
        }
        out.push_back(px);
    }
    return out;
}

// A picture of pseudo-random samples (a fixed generator, so every run
// makes the same), with a palette of 2^depth colours for palette pictures.
PngPicture Random(std::uint32_t width, std::uint32_t height, int colourType, int depth, bool interlaced)
{
    PngPicture p;
    p.width = width;
    p.height = height;
    p.colourType = colourType;
    p.bitDepth = depth;
    p.interlaced = interlaced;
    std::uint32_t state = width * 7919u + height * 104729u + static_cast<std::uint32_t>(colourType * 31 + depth);
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const std::uint32_t range = 1u << depth;
    for (std::size_t k = 0; k < std::size_t {width} * height * static_cast<std::size_t>(ChannelsOf(colourType)); ++k)
        p.samples.push_back(static_cast<std::uint16_t>(next() % range));
    if (colourType == 3) {
        for (std::uint32_t i = 0; i < range; ++i)
            p.palette.push_back({static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()),
                                 static_cast<std::uint8_t>(next())});
    }
    return p;
}

struct Kind {
    int colourType;
    int depth;
};

const Kind kKinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                       {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

struct Size {
    std::uint32_t width, height;
};

const Size kSizes[] = {{1, 1}, {5, 3}, {33, 17}, {2, 9}};

void ExpectDecodesTo(const PngPicture& p, const std::vector<Rgba>& expected)
{
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, MakePng(p))) << Describe(image.error);
    EXPECT_EQ(image.sourceFormat, SourceFormat::Png);
    EXPECT_EQ(image.Width(), p.width);
    EXPECT_EQ(image.Height(), p.height);
    EXPECT_TRUE(image.IsTopDown());
    EXPECT_EQ(image.biBitCount(), ChannelsOf(p.colourType) * p.bitDepth);
    EXPECT_EQ(AllPixels(image), expected);
}

TEST(PngReader, EveryColourTypeAndDepthDecodesToItsSamples)
{
    for (const Kind& kind : kKinds) {
        for (const Size& size : kSizes) {
            for (bool interlaced : {false, true}) {
                SCOPED_TRACE("colour type " + std::to_string(kind.colourType) + ", depth " +
                             std::to_string(kind.depth) + ", " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + (interlaced ? ", interlaced" : ""));
                const PngPicture p = Random(size.width, size.height, kind.colourType, kind.depth, interlaced);
                ExpectDecodesTo(p, Expected(p));
            }
        }
    }
}

TEST(PngReader, LowDepthSamplesRepeatTheirBitsAndSixteenBitOnesKeepTheirHighByte)
{
    // Known values, not worked out: 2-bit gray 1 is 85, 4-bit 9 is 0x99,
    // 1-bit 1 is 255, 16-bit 0x12FF is 0x12.
    struct Case {
        int depth;
        std::uint16_t sample;
        std::uint8_t shown;
    };
    const Case cases[] = {{1, 1, 255}, {2, 1, 85}, {2, 2, 170}, {4, 9, 0x99}, {16, 0x12FF, 0x12}, {16, 0xFF00, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + "-bit " + std::to_string(c.sample));
        PngPicture p;
        p.colourType = 0;
        p.bitDepth = c.depth;
        p.samples = {c.sample};
        ExpectDecodesTo(p, {Rgba {c.shown, c.shown, c.shown, 255}});
    }
}

TEST(PngReader, TrnsMakesTheAlphaChannel)
{
    PngPicture gray = Random(9, 4, 0, 4, false);
    gray.key = {gray.samples[3]};
    PngPicture rgb = Random(6, 5, 2, 16, true);
    rgb.key = {rgb.samples[0], rgb.samples[1], rgb.samples[2]};
    PngPicture indexed = Random(7, 3, 3, 2, false);
    indexed.paletteAlpha = {0, 128};  // entries 2 and 3 stay opaque
    for (const PngPicture* p : {&gray, &rgb, &indexed}) {
        SCOPED_TRACE("colour type " + std::to_string(p->colourType));
        const std::vector<Rgba> expected = Expected(*p);
        EXPECT_NE(std::count_if(expected.begin(), expected.end(), [](const Rgba& px) { return px[3] != 255; }), 0);
        ExpectDecodesTo(*p, expected);
    }
}

// The file with the byte at `at` (from the end when negative) changed.
Bytes Flipped(Bytes file, std::ptrdiff_t at)
{
    file[static_cast<std::size_t>(at < 0 ? static_cast<std::ptrdiff_t>(file.size()) + at : at)] ^= 0x40;
    return file;
}

TEST(PngReader, ABrokenFileIsRefusedWithItsReason)
{
    const Bytes good = MakePng(Random(8, 8, 2, 8, false));
    PngPicture badIndex = Random(4, 2, 3, 8, false);
    badIndex.palette.resize(200);
    for (std::uint16_t& index : badIndex.samples)
        index %= 200;
    badIndex.samples[5] = 200;
    // The Adler-32 sits before the IDAT chunk's CRC and the 12-byte IEND;
    // the chunk's CRC is made again so that only the checksum is wrong.
    Bytes badAdler = good;
    {
        const std::size_t idatEnd = badAdler.size() - 12 - 4;
        badAdler[idatEnd - 1] ^= 1;
        std::size_t idat = 8 + 25;  // after the signature and IHDR
        std::uint32_t length = 0;
        for (std::size_t k = 0; k < 4; ++k)
            length = (length << 8) | badAdler[idat + k];
        const std::uint32_t crc = PngCrc(&badAdler[idat + 4], length + 4);
        for (int k = 0; k < 4; ++k)
            badAdler[idatEnd + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    }
    struct Case {
        const char* what;
        Bytes file;
        ErrorCode code;
        const char* reason;
    };
    const Case cases[] = {
        {"cut inside the image data", Bytes(good.begin(), good.begin() + 60), ErrorCode::BadPng,
         "the file ends before its image data does"},
        {"only the signature", Bytes(good.begin(), good.begin() + 8), ErrorCode::BadPng, "ends before"},
        {"IHDR's CRC wrong", Flipped(good, 8 + 10), ErrorCode::BadPng, "IHDR: CRC error"},
        {"IDAT's CRC wrong", Flipped(good, -14), ErrorCode::BadPng, "IDAT: CRC error"},
        {"the Adler-32 wrong", badAdler, ErrorCode::BadPng, "incorrect data check"},
        {"an index past the palette", MakePng(badIndex), ErrorCode::BadPng,
         "column 2 of row 2 has palette index 200, and the palette holds 200 colours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBitmap image;
        EXPECT_FALSE(LoadBytes(image, c.file));
        EXPECT_EQ(image.error.code, c.code);
        EXPECT_NE(Describe(image.error).find(c.reason), std::string::npos) << Describe(image.error);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.Width(), 0u);
    }
}

TEST(PngReader, APictureOverThePixelLimitIsRefusedBeforeItsRowsAreRead)
{
    CBitmap image;
    image.maxPixels = 63;
    EXPECT_FALSE(LoadBytes(image, MakePng(Random(8, 8, 6, 8, false))));
    EXPECT_EQ(image.error.code, ErrorCode::TooLarge);
    // 65536 x 65536 is more than the program's limit; only the header is
    // there, so reading any row would fail otherwise.
    Bytes ihdr = {0, 1, 0, 0, 0, 1, 0, 0, 8, 2, 0, 0, 0};
    Bytes header = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(header, "IHDR", ihdr);
    PutChunk(header, "IDAT", {});
    PutChunk(header, "IEND", {});
    CBitmap big;
    EXPECT_FALSE(LoadBytes(big, header));
    EXPECT_EQ(big.error.code, ErrorCode::TooLarge);
    EXPECT_EQ(Describe(big.error), "image of 65536 x 65536 pixels exceeds the limit of 2147483647 pixels");
}

}  // namespace
