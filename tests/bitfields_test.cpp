// Bit-field pixel data and channel scaling.
#include <gtest/gtest.h>

#include "test_image.h"

namespace {

// ExtractChannel masks the value and moves the mask's highest set bit to the top of the result,
// bit 7 here. A full five-bit field therefore gives 0xF8, not 0xFF, because low bits are filled
// with zeros rather than stretched over the range. For example, mask 0x001F moves left by 3, and
// mask 0xF800 moves right by 8. Gaps in a mask stay in the result: 0x0F0F moves right by 4 and
// gives 0xF0. A zero mask gives 0.
TEST(ExtractChannel, ScalesByShiftingOnly)
{
    struct Case {
        std::uint32_t value, mask, result;
    } cases[] = {
        {0xFFFF, 0xF800, 0xF8},
        {0xFFFF, 0x07E0, 0xFC},
        {0xFFFF, 0x001F, 0xF8},
        {0x7FFF, 0x7C00, 0xF8},
        {0x12345678, 0x00FF0000, 0x34},
        {0x12345678, 0x0000FF00, 0x56},
        {0x12345678, 0x000000FF, 0x78},
        {0x12345678, 0xFF000000, 0x12},
        {0x12345678, 0xFFFFFFFF, 0x12},
        {0xFFFF, 0x0003, 0xC0},
        {0xFFFF, 0x0001, 0x80},
        {0x8000, 0x8000, 0x80},
        {0x0F0F, 0x0F0F, 0xF0},
        {0x7FFF, 0x03E0, 0xF8},
        {0x0A, 0x00F0, 0x00},
        {0xFFFFFFFF, 0, 0},
        {0x12345678, 0, 0},
        {0xFFFFFFFF, 0x80000000, 0x80},
    };
    // No file is loaded into this image, so the results must follow from the arguments alone.
    const CBitmap image;
    for (const Case& c : cases)
        EXPECT_EQ(image.ExtractChannel(c.value, c.mask, 8), c.result)
            << std::hex << "value 0x" << c.value << " mask 0x" << c.mask;
}

// The value has all bits set, so each mask yields its largest result. Masks wider and narrower
// than the requested width are covered, and so are masks with gaps, such as 0x80000001.
TEST(ExtractChannel, ResultStaysBelowTwoToTheBitsForAnyWidth)
{
    const CBitmap image;
    for (std::uint32_t bits : {1u, 5u, 8u, 16u, 31u, 32u}) {
        for (std::uint32_t mask : {0x1u, 0xFFu, 0xF0F0u, 0x80000001u, 0xFFFFFFFFu}) {
            const std::uint32_t r = image.ExtractChannel(0xFFFFFFFF, mask, bits);
            // Shifting a 32-bit one by 32 is undefined in C++, and at that width any result fits,
            // so the bound is checked only below 32.
            if (bits < 32) {
                EXPECT_LT(r, 1u << bits) << bits << " " << mask;
            }
        }
    }
    // The two ends of the width range: at 32 bits a full mask must return the value unchanged, and
    // at 0 bits nothing is left of it.
    EXPECT_EQ(image.ExtractChannel(0xFFFFFFFF, 0xFFFFFFFF, 32), 0xFFFFFFFFu);
    EXPECT_EQ(image.ExtractChannel(0xFFFFFFFF, 0xFF, 0), 0u);
}

// Builds the description of a bit-field file; callers turn it into bytes with Build(). The width
// is taken from the first row alone, so rows must be equally long, and an empty list gives a 0 by
// 0 picture. Masks are in the order red, green, blue, alpha, and may number three when no alpha
// mask is wanted.
BmpFile BitFieldFile(std::uint16_t bits, std::uint32_t headerSize, std::vector<std::uint32_t> masks,
                     const std::vector<std::vector<std::uint32_t>>& rows, std::uint32_t compression = 3)
{
    BmpFile f(static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size()), static_cast<std::int32_t>(rows.size()),
              bits);
    f.compression = compression;
    f.headerSize = headerSize;
    f.masks = std::move(masks);
    // Packed at the same bit depth that the header was given, so that the pixel data and the
    // header agree.
    f.pixelData = PackRows(bits, rows);
    return f;
}

TEST(BitFields, CommonLayoutsStoreTheirChannels)
{
    struct Case {
        const char* layout;
        std::uint16_t bits;
        std::vector<std::uint32_t> masks;
        std::uint32_t pixel;
        // Expected bytes in the order red, green, blue, alpha. With 5-6-5 masks, 0x07E0 fills only
        // the green field, whose six bits become 0xFC.
        Rgba stored;
    } cases[] = {
        {"5-6-5 white", 16, {0xF800, 0x07E0, 0x001F, 0}, 0xFFFF, {0xF8, 0xFC, 0xF8, 0x00}},
        {"5-6-5 pure green", 16, {0xF800, 0x07E0, 0x001F, 0}, 0x07E0, {0x00, 0xFC, 0x00, 0x00}},
        {"1-5-5-5 with alpha bit", 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0xFC1F, {0xF8, 0x00, 0xF8, 0x80}},
        {"1-5-5-5 without alpha bit", 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0x7C1F, {0xF8, 0x00, 0xF8, 0x00}},
        {"8-8-8-8", 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0x12345678, {0x34, 0x56, 0x78, 0x12}},
        {"8-8-8 with zero alpha mask", 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, 0xFF345678, {0x34, 0x56, 0x78, 0}},
        {"all masks zero", 32, {0, 0, 0, 0}, 0xFFFFFFFF, {0, 0, 0, 0}},
        {"all masks zero at 16 bits", 16, {0, 0, 0, 0}, 0xFFFF, {0, 0, 0, 0}},
    };
    // The four masks after a 40-byte header of compression 6, and inside a
    // 56-byte header of compression 3 or 6.
    struct Form {
        std::uint32_t headerSize, compression;
    } forms[] = {{40, 6}, {56, 3}, {56, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        for (const Form& form : forms) {
            // Three equal pixels in one row check that a pixel's place in the row does not change
            // its channels. At 16 bits they take 6 bytes, which is not a multiple of the 4 bytes
            // that BMP rows are padded to.
            const BmpFile f =
                BitFieldFile(c.bits, form.headerSize, c.masks, {{c.pixel, c.pixel, c.pixel}}, form.compression);
            CBitmap image;
            // A failed ASSERT leaves the whole test, so the remaining forms and cases are not run
            // after a load failure.
            ASSERT_TRUE(LoadBytes(image, f.Build())) << Describe(image.error);
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(PixelAt(image, k), c.stored) << form.headerSize << " " << form.compression;
        }
    }
}

TEST(BitFields, TheAlphaMaskIsTheFilesOnlyWhereTheFileHoldsOne)
{
    // An alpha bit in every pixel, and an alpha mask word for it wherever
    // the file has room for one: the fourth word after a 40-byte header
    // belongs to the masks only with compression 6, and a 52-byte header
    // ends before the alpha mask field.
    struct Case {
        std::uint32_t headerSize, compression;
        std::uint8_t alpha;
    } cases[] = {
        {40, 3, 0x00}, {40, 6, 0x80}, {52, 3, 0x00}, {52, 6, 0x00}, {56, 3, 0x80}, {108, 3, 0x80}, {124, 6, 0x80},
    };
    for (const Case& c : cases) {
        // 0xFC1F has the alpha, red and blue fields full and green empty. Red and blue must come
        // out the same in every case, while alpha is 0x80 only where the fourth mask counts.
        const BmpFile f = BitFieldFile(16, c.headerSize, {0x7C00, 0x03E0, 0x001F, 0x8000}, {{0xFC1F}}, c.compression);
        CBitmap image;
        ASSERT_TRUE(LoadBytes(image, f.Build())) << Describe(image.error);
        EXPECT_EQ(PixelAt(image, 0), (Rgba {0xF8, 0x00, 0xF8, c.alpha})) << c.headerSize << " " << c.compression;
    }
}

// Loads the same pixels once per header size and compares each picture with the first, the one
// from the 40-byte header. The last layout has 10-bit colour channels that cross byte boundaries.
TEST(BitFields, MasksInsideOrAfterTheHeaderGiveTheSamePicture)
{
    struct Layout {
        std::uint16_t bits;
        std::vector<std::uint32_t> masks;
    } layouts[] = {
        {16, {0xF800, 0x07E0, 0x001F, 0}},
        {16, {0x7C00, 0x03E0, 0x001F, 0x8000}},
        {32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
        {32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
    };
    for (const Layout& l : layouts) {
        std::vector<std::vector<std::uint32_t>> rows(3);
        // Unsigned products wrap, which gives repeatable, varied pixels. At 16 bits the upper half
        // is kept so that the value fits the pixel: row 1, column 0 is 0x9E3779B1 and becomes
        // 0x9E37.
        for (std::uint32_t r = 0; r < 3; ++r)
            for (std::uint32_t c = 0; c < 5; ++c)
                rows[r].push_back((r * 0x9E3779B1u + c * 0x7F4A7C15u) >> (l.bits == 16 ? 16 : 0));
        std::vector<std::vector<Rgba>> results;
        for (std::uint32_t headerSize : {40u, 56u, 108u, 124u}) {
            // After a 40-byte header the alpha mask needs compression 6.
            const BmpFile f = BitFieldFile(l.bits, headerSize, l.masks, rows, headerSize == 40 ? 6 : 3);
            CBitmap image;
            ASSERT_TRUE(LoadBytes(image, f.Build())) << headerSize;
            // The red mask must be readable from the image in the same way, whether it stood after
            // the header or inside it.
            EXPECT_EQ(image.bV4RedMask(), l.masks[0]) << headerSize;
            results.push_back(AllPixels(image));
        }
        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[i], results[0]);
    }
}

// A short file still loads. The picture has 16 bytes of pixels, and cutting 6 leaves row 0 whole
// plus the bytes CC BB of pixel 2.
TEST(BitFields, FileCutShortInsidePixelDataLeavesTheRestZero)
{
    const BmpFile f = BitFieldFile(32, 40, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                   {{0x11223344, 0x55667788}, {0x99AABBCC, 0xDDEEFF00}}, 6);
    Bytes bytes = f.Build();
    bytes.resize(bytes.size() - 6);  // row 1 keeps only 2 bytes of its first pixel
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, bytes));
    EXPECT_EQ(PixelAt(image, 0), (Rgba {0x22, 0x33, 0x44, 0x11}));
    EXPECT_EQ(PixelAt(image, 1), (Rgba {0x66, 0x77, 0x88, 0x55}));
    // Pixel 2 must be zero as a whole: its two surviving bytes would cover blue and green, but an
    // incomplete pixel is not decoded in part.
    EXPECT_EQ(PixelAt(image, 2), (Rgba {0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(image, 3), (Rgba {0, 0, 0, 0}));
}

}  // namespace

namespace {

// Masks of whole bytes, in every order and header, with and without an
// alpha mask: each channel is its byte of the little-endian word, and a
// channel without a mask is 0; the same as any other mask gives.
TEST(BitFields, WholeByteMasksInAnyOrderTakeEachChannelsByte)
{
    struct Case {
        std::uint32_t headerSize;
        std::vector<std::uint32_t> masks;  // red, green, blue, alpha
        std::uint32_t compression;
    };
    const Case cases[] = {
        {40, {0x00FF0000, 0x0000FF00, 0x000000FF}, 3},
        {40, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 6},
        {108, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, 3},
        {124, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, 3},
        {56, {0x0000FF00, 0xFF000000, 0x000000FF, 0}, 3},
        // Not whole bytes: the general path, for comparison.
        {40, {0x00FF0000, 0x0000FF00, 0x000000FE}, 3},
    };
    // Four different bytes in a word, as in 0x11223344, show up any swapped channels; all zeros
    // and all ones are the extremes.
    const std::vector<std::uint32_t> words = {0x11223344, 0xA5C3E7F1, 0x00000000, 0xFFFFFFFF, 0x80017F02};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.headerSize) + " bytes, red mask " + std::to_string(c.masks[0]));
        CBitmap image;
        ASSERT_TRUE(LoadBytes(image, BitFieldFile(32, c.headerSize, c.masks, {words}, c.compression).Build()));
        for (std::size_t k = 0; k < words.size(); ++k) {
            // The expected pixel is worked out here from the masks, without calling
            // ExtractChannel, so that the two do not share a mistake.
            Rgba expected {};
            for (std::size_t ch = 0; ch < 4; ++ch) {
                // A list of three masks has no alpha entry, which counts as a zero mask and
                // expects a zero channel.
                const std::uint32_t mask = ch < c.masks.size() ? c.masks[ch] : 0;
                // The mask's lowest set bit, and the word's bits from it.
                unsigned shift = 0;
                // The test for zero comes first because a zero mask has no set bit to stop at, and
                // the shift would run past 31.
                while (mask != 0 && ((mask >> shift) & 1u) == 0)
                    ++shift;
                const std::uint32_t field = mask == 0 ? 0 : (words[k] & mask) >> shift;
                // The seven-bit mask 0xFE needs one step back up to put its highest bit at bit 7.
                // For 0xA5C3E7F1 the field is 0x78 and the channel 0xF0, so the word's lowest bit
                // is dropped. Whole-byte fields already fill the channel.
                expected[ch] = static_cast<std::uint8_t>(mask == 0x000000FEu ? field << 1 : field);
            }
            EXPECT_EQ(PixelAt(image, k), expected) << k;
        }
    }
}

}  // namespace
