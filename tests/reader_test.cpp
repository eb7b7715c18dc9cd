// Reading BMP headers, palettes and uncompressed rows.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "test_image.h"
#include "temp_dir.h"

namespace {

// 256 distinct palette colours, none of them (0, 0, 0, 0) as a pixel.
std::uint32_t PaletteColour(std::uint32_t i)
{
    // Red is i itself, which makes the colours distinct, and red and green add up to 255, so they
    // are never both 0. For i = 200 the parts are 200, 55 and 601 & 0xFF = 89: 0xC83759.
    return (i << 16) | ((255 - i) << 8) | ((i * 3 + 1) & 0xFF);
}

Rgba PaletteRgba(std::uint32_t i)
{
    // The same colour as the store holds it, red first. Alpha is 0, unlike the 255 of 16-bit and
    // 24-bit pixels, because a palette pixel takes the fourth byte of its entry.
    const std::uint32_t c = PaletteColour(i);
    return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 0};
}

Bytes FullPalette(std::uint16_t bits)
{
    std::vector<std::uint32_t> colours;
    // Depths above 8 bits get no entries, so the same call serves each depth.
    const std::uint32_t n = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    for (std::uint32_t i = 0; i < n; ++i)
        colours.push_back(PaletteColour(i));
    return MakePalette(colours);
}

// A pixel value for row r, column c that differs between neighbours.
std::uint32_t Value(std::uint16_t bits, std::uint32_t r, std::uint32_t c)
{
    // The products wrap in unsigned arithmetic, which is well defined and gives the same values on
    // each run. The shifts by 16 and 8 leave just as many bits as a 16-bit or 24-bit pixel holds;
    // the palette depths use small steps instead, masked to the range of their index.
    const std::uint32_t v = r * 0x9E3779B1u + c * 0x85EBCA77u + 0x1234567u;
    switch (bits) {
    case 1:
        return (r + c) & 1;
    case 4:
        return (r * 5 + c * 3) & 15;
    case 8:
        return (r * 37 + c * 11) & 255;
    case 16:
        return v >> 16;
    case 24:
        return v >> 8;
    default:
        return v;
    }
}

// What the store must hold for a value, by the format's rules.
Rgba Expected(std::uint16_t bits, std::uint32_t v)
{
    // Worked out apart from the reader, so that a mistake there is not repeated here. Five-bit
    // channels are shifted up and not filled by repetition: 31 becomes 248, not 255. At 32 bits
    // the top byte of the value is the alpha.
    const auto b = [](std::uint32_t x) { return static_cast<std::uint8_t>(x); };
    switch (bits) {
    case 1:
    case 4:
    case 8:
        return PaletteRgba(v);
    case 16:
        return {b(((v >> 10) & 31) << 3), b(((v >> 5) & 31) << 3), b((v & 31) << 3), 255};
    case 24:
        return {b(v >> 16), b(v >> 8), b(v), 255};
    default:
        return {b(v >> 16), b(v >> 8), b(v), b(v >> 24)};
    }
}

BmpFile Picture(std::uint16_t bits, std::uint32_t width, std::uint32_t height)
{
    // rows[0] is the first row in the file, and the tests look for it at the start of the store. A
    // width or height of 0 gives empty pixel data.
    std::vector<std::vector<std::uint32_t>> rows(height);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c)
            rows[r].push_back(Value(bits, r, c));
    BmpFile f(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), bits);
    f.palette = FullPalette(bits);
    f.pixelData = PackRows(bits, rows);
    return f;
}

// The stride is written out by hand instead of computed, so it also checks what PackRows pads. 33
// pixels of 1 bit need 5 bytes and take 8; 5 pixels of 24 bits need 15 and take 16.
struct DepthCase {
    std::uint16_t bits;
    std::uint32_t width;
    std::size_t stride;
};

const DepthCase kDepths[] = {
    {1, 1, 4},  {1, 7, 4},   {1, 8, 4},   {1, 10, 4}, {1, 33, 8},  {4, 1, 4},  {4, 3, 4},
    {4, 8, 4},  {4, 9, 8},   {8, 1, 4},   {8, 3, 4},  {8, 5, 8},   {16, 1, 4}, {16, 3, 8},
    {24, 1, 4}, {24, 3, 12}, {24, 5, 16}, {32, 1, 4}, {32, 3, 12},
};

// The image loaded from memory is compared pixel by pixel with the expected values, and the one
// loaded from a file just with the first, so a fault in either way of reading shows.
TEST(UncompressedRows, EveryDepthStoresEachPixelWithRowPadding)
{
    for (const DepthCase& d : kDepths) {
        SCOPED_TRACE("bits " + std::to_string(d.bits) + " width " + std::to_string(d.width));
        const std::uint32_t height = 3;
        const BmpFile file = Picture(d.bits, d.width, height);
        ASSERT_EQ(file.pixelData.size(), d.stride * height);

        // Through memory and through a file: both readers must agree.
        TempDir dir;
        ASSERT_TRUE(WriteFile(dir / "in.bmp", file.Build()));
        CBitmap fromMemory;
        ASSERT_TRUE(LoadBytes(fromMemory, file.Build()));
        CBitmap fromFile(dir / "in.bmp");
        ASSERT_FALSE(fromFile.error);

        ASSERT_EQ(fromMemory.pixelCount, static_cast<std::int32_t>(d.width * height));
        for (std::uint32_t r = 0; r < height; ++r)
            for (std::uint32_t c = 0; c < d.width; ++c)
                ASSERT_EQ(PixelAt(fromMemory, r * d.width + c), Expected(d.bits, Value(d.bits, r, c)))
                    << "row " << r << " column " << c;
        EXPECT_EQ(AllPixels(fromFile), AllPixels(fromMemory));
    }
}

TEST(UncompressedRows, SixteenBitPixelsAreFiveFiveFiveWithOpaqueAlpha)
{
    // Literal values, worked out by hand: red bits 14-10, green 9-5, blue
    // 4-0, each shifted up by 3; the top bit ignored.
    struct Case {
        // 0x1234 is 0 00100 10001 10100: red 4, green 17 and blue 20, times 8 gives 32, 136 and
        // 160. In 0xC21F the top bit is set and must not reach red, which is 16 * 8 = 128.
        std::uint32_t word;
        Rgba pixel;
    } cases[] = {
        {0x7FFF, {248, 248, 248, 255}}, {0x8000, {0, 0, 0, 255}},   {0x7C00, {248, 0, 0, 255}},
        {0x03E0, {0, 248, 0, 255}},     {0x001F, {0, 0, 248, 255}}, {0x1234, {32, 136, 160, 255}},
        {0xC21F, {128, 128, 248, 255}}, {0x0421, {8, 8, 8, 255}},
    };
    std::vector<std::uint32_t> row;
    for (const Case& c : cases)
        row.push_back(c.word);
    BmpFile f(static_cast<std::int32_t>(row.size()), 1, 16);
    f.pixelData = PackRows(16, {row});
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, f.Build()));
    for (std::size_t i = 0; i < row.size(); ++i)
        EXPECT_EQ(PixelAt(image, i), cases[i].pixel) << std::hex << cases[i].word;
}

TEST(UncompressedRows, ThirtyTwoBitAlphaIsTheFourthByteAsRead)
{
    BmpFile f(1, 1, 32);
    // The file keeps blue, green, red and then the fourth byte, so red comes out as 0x30 and blue
    // as 0x10. The distinct values would show any swap.
    f.pixelData = {0x10, 0x20, 0x30, 0x40};
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, f.Build()));
    EXPECT_EQ(PixelAt(image, 0), (Rgba {0x30, 0x20, 0x10, 0x40}));
}

// The two files differ in the sign of the height alone. Since the stores are equal, the store does
// not tell which row is the top one; code that needs to know has to ask IsTopDown().
TEST(UncompressedRows, TopDownFileStoresRowsInFileOrderAndReportsPositiveHeight)
{
    BmpFile up = Picture(24, 3, 2);
    BmpFile down = up;
    down.height = -2;
    CBitmap a, b;
    ASSERT_TRUE(LoadBytes(a, up.Build()));
    ASSERT_TRUE(LoadBytes(b, down.Build()));
    EXPECT_EQ(AllPixels(a), AllPixels(b));
    EXPECT_EQ(b.Height(), 2u);
    EXPECT_TRUE(b.IsTopDown());
    EXPECT_FALSE(a.IsTopDown());
}

TEST(UncompressedRows, PixelsTheFileDoesNotSupplyInFullStayZero)
{
    // Width 3 at 24 bits: stride 12. Cut inside row 1, in its second pixel.
    const BmpFile f = Picture(24, 3, 3);
    Bytes bytes = f.Build();
    // Keeps the headers, all 12 bytes of row 0 and 5 bytes of row 1. Those 5 are the whole of
    // pixel 3 and two bytes of pixel 4, and pixel 4 must then be zero in full rather than hold the
    // part that was there.
    bytes.resize(bytes.size() - f.pixelData.size() + 12 + 5);
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, bytes));
    for (std::uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(PixelAt(image, c), Expected(24, Value(24, 0, c)));
    EXPECT_EQ(PixelAt(image, 3), Expected(24, Value(24, 1, 0)));
    for (std::size_t k = 4; k < 9; ++k)
        EXPECT_EQ(PixelAt(image, k), (Rgba {0, 0, 0, 0})) << "pixel " << k;
}

TEST(UncompressedRows, PixelDataOffsetPastTheEndGivesAZeroPicture)
{
    Bytes bytes = Picture(8, 4, 2).Build();
    // Sets the offset of the pixel data, stored low byte first at 10, to 0xFFFFFFF0. The pixels
    // must come out as zeros and not as palette index 0, which here would be the colour (0, 255,
    // 1).
    bytes[10] = 0xF0;
    bytes[11] = bytes[12] = bytes[13] = 0xFF;
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, bytes));
    for (const Rgba& p : AllPixels(image))
        EXPECT_EQ(p, (Rgba {0, 0, 0, 0}));

    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", bytes));
    CBitmap fromFile(dir / "in.bmp");
    EXPECT_FALSE(fromFile.error);
    EXPECT_EQ(AllPixels(fromFile), AllPixels(image));
}

TEST(Palette, AlwaysReadsTheFullLengthWhateverColoursUsedSays)
{
    BmpFile f = Picture(8, 2, 1);
    // Both indices lie past the 16 colours the header will claim, so they come out right just if
    // the whole palette was read.
    f.pixelData = PackRows(8, {{200, 255}});
    Bytes bytes = f.Build();
    bytes[14 + 32] = 16;  // biClrUsed = 16
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, bytes));
    EXPECT_EQ(image.paletteCount, 256);
    EXPECT_EQ(PixelAt(image, 0), PaletteRgba(200));
    EXPECT_EQ(PixelAt(image, 1), PaletteRgba(255));
}

TEST(Palette, EntryCutShortByTheEndOfFileIsZero)
{
    // A 1-bit file that ends two bytes into its second palette entry.
    BmpFile f(2, 1, 1);
    f.palette = MakePalette({0x112233, 0x445566});
    Bytes bytes = f.Build();
    // Leaves the file header, the info header, one whole entry and the first two bytes of the
    // next. Those two bytes, 0x66 and 0x55, must not show up in the palette, and the load still
    // succeeds although no pixel data is left.
    bytes.resize(14 + 40 + 4 + 2);
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, bytes));
    ASSERT_EQ(image.paletteCount, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(image.palette, image.palette + 8),
              (std::vector<std::uint8_t> {0x33, 0x22, 0x11, 0, 0, 0, 0, 0}));
}

// A 12-byte header has 16-bit sizes and palette entries of three bytes. After loading, the
// accessors must give the same fields as for a longer header, with compression 0. Pixel 5 is the
// last of row 1, index 252.
TEST(HeaderSizes, CoreHeaderIsNormalisedWithThreeBytePalette)
{
    BmpFile f(3, 2, 8);
    f.headerSize = 12;
    std::vector<std::uint32_t> colours;
    for (std::uint32_t i = 0; i < 256; ++i)
        colours.push_back(PaletteColour(i));
    f.palette = MakeCorePalette(colours);
    f.pixelData = PackRows(8, {{1, 2, 3}, {250, 251, 252}});
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, f.Build()));
    EXPECT_EQ(image.biWidth(), 3);
    EXPECT_EQ(image.biHeight(), 2);
    EXPECT_EQ(image.biBitCount(), 8);
    EXPECT_EQ(image.biCompression(), 0u);
    EXPECT_EQ(PixelAt(image, 0), PaletteRgba(1));
    EXPECT_EQ(PixelAt(image, 5), PaletteRgba(252));
}

// Read as signed, 40000 would be -25536 and a height of 32768 would be negative, which elsewhere
// means top-down. The files carry no pixel data, as the sizes are what counts here.
TEST(HeaderSizes, CoreHeaderSizesAreUnsigned16Bit)
{
    struct Case {
        std::int32_t width, height;
    } cases[] = {{40000, 1}, {1, 40000}, {65535, 2}, {3, 32768}};
    for (const Case& c : cases) {
        BmpFile f(c.width, c.height, 24);
        f.headerSize = 12;
        CBitmap image;
        ASSERT_TRUE(LoadBytes(image, f.Build())) << Describe(image.error);
        EXPECT_EQ(image.Width(), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(image.Height(), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(image.pixelCount, c.width * c.height) << "the store is of the picture's size";
        EXPECT_FALSE(image.IsTopDown()) << "a core header has no top-down form";
    }
}

// The palette starts at 14 + biSize, so a reader that took the usual 40 bytes here would pick up
// shifted entries. Comparing the pixels with those of the normal file checks this along with the
// fields.
TEST(HeaderSizes, ShortHeaderFieldsPastItsSizeReadAsZero)
{
    // A 16-byte header holds width, height, planes and bit count; the bytes
    // after it (here a non-zero "compression") are not part of it.
    const BmpFile base = Picture(8, 2, 2);
    BmpFile f = base;
    f.headerSize = 16;
    Bytes bytes = f.Build();
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, bytes)) << Describe(image.error);
    EXPECT_EQ(image.biCompression(), 0u);
    EXPECT_EQ(image.Width(), 2u);
    CBitmap reference;
    ASSERT_TRUE(LoadBytes(reference, base.Build()));
    EXPECT_EQ(AllPixels(image), AllPixels(reference));
}

// 8 bits per pixel is valid with compression 0 and with 1, so each size from 16 up loads and the
// difference shows in the fields alone. A cut field must be zero as a whole: at size 34 two bytes
// of the 7 are inside the header, and 0 is still expected.
TEST(HeaderSizes, AFieldTheHeaderCutsPartWayReadsAsZero)
{
    // Each size cuts one field part-way; the bytes the field would have had
    // are non-zero in the file.
    struct Case {
        std::uint32_t size;
        std::uint32_t compression, colours;
        std::int32_t height;
    } cases[] = {
        {10, 0, 0, 0},  // (refused: below 16)
        {17, 0, 0, 2},  // compression cut after 1 byte
        {19, 0, 0, 2},  // compression cut after 3 bytes
        {20, 1, 0, 2},  // compression whole
        {34, 1, 0, 2},  // colours used (32..35) cut after 2 bytes
        {36, 1, 7, 2},  // colours used whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // 8 bits, RLE8 as the compression, 7 colours used, and bytes the
        // fields would have had filled in past the header's size.
        BmpFile f(2, 2, 8);
        f.compression = 1;
        f.palette = MakePalette(std::vector<std::uint32_t>(256, 0x102030));
        Bytes bytes = f.Build();
        WriteLE32(bytes.data() + 14 + 32, 7);
        // Patched after Build, so that the file keeps the layout of the longer header and real
        // field bytes stand just past the claimed end.
        bytes[14] = static_cast<std::uint8_t>(c.size);
        CBitmap image;
        if (c.size < 16) {
            EXPECT_FALSE(LoadBytes(image, bytes));
            EXPECT_EQ(image.error.code, ErrorCode::HeaderSize);
            continue;
        }
        ASSERT_TRUE(LoadBytes(image, bytes)) << Describe(image.error);
        EXPECT_EQ(image.biCompression(), c.compression);
        EXPECT_EQ(LoadLE32(image.infoHeader + 32), c.colours);
        EXPECT_EQ(image.biHeight(), c.height);
    }
}

TEST(HeaderSizes, HugeHeaderSizePutsThePalettePastTheEndOfFile)
{
    // 14 + biSize does not fit 32 bits: the palette lies past the end and
    // reads as zeros; the pixels still decode.
    Bytes bytes = Picture(8, 2, 1).Build();
    // biSize becomes 0xFFFFFFF8. Added in 32 bits, 14 + 0xFFFFFFF8 would wrap to 6, and the
    // palette would be read from inside the file header instead of past the end.
    bytes[14] = 0xF8;
    bytes[15] = bytes[16] = bytes[17] = 0xFF;
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, bytes));
    EXPECT_EQ(image.biSize(), 0xFFFFFFF8u);
    for (const Rgba& p : AllPixels(image))
        EXPECT_EQ(p, (Rgba {0, 0, 0, 0}));
}

TEST(HeaderSizes, SizesBelowSixteenOtherThanTwelveAreRefused)
{
    // 12 is the core header and 16 the shortest of the others, so 11, 13 and 15 check both sides
    // of the gap. The error carries the size for its message.
    for (std::uint32_t size : {0u, 4u, 11u, 13u, 15u}) {
        Bytes bytes = Picture(24, 1, 1).Build();
        bytes[14] = static_cast<std::uint8_t>(size);
        CBitmap image;
        EXPECT_FALSE(LoadBytes(image, bytes)) << size;
        EXPECT_EQ(image.error.code, ErrorCode::HeaderSize) << size;
        EXPECT_EQ(image.error.headerSize, size);
    }
}

TEST(LoadFailures, MissingFileLeavesAnEmptyImage)
{
    TempDir dir;
    CBitmap image(dir / "absent.bmp");
    EXPECT_EQ(image.error.code, ErrorCode::OpenInput);
    EXPECT_EQ(image.error.sysError, ENOENT);
    EXPECT_EQ(image.Width(), 0u);
    EXPECT_EQ(image.Height(), 0u);
    EXPECT_EQ(image.biBitCount(), 0);
    EXPECT_EQ(image.pixels, nullptr);
}

// Where a folder can be opened like a file, the open succeeds and the first read fails, hence a
// different code. The system's error number varies, so it is checked just for being set.
TEST(LoadFailures, DirectoryIsAReadError)
{
    TempDir dir;
    CBitmap image(dir.path());
#if defined(_WIN32) || defined(BMP332_MEMORY_FILES)
    // Windows opens no folder as a file, and memory files have no folders:
    // the open fails.
    EXPECT_EQ(image.error.code, ErrorCode::OpenInput);
#else
    EXPECT_EQ(image.error.code, ErrorCode::ReadInput);
#endif
    EXPECT_NE(image.error.sysError, 0);
}

TEST(LoadFailures, AnythingButTheBmSignatureIsNotABmp)
{
    // Covers an empty file, a file of one byte, the two letters swapped, a wrong second letter and
    // lower case.
    const Bytes cases[] = {{}, {'B'}, {'M', 'B'}, {'B', 'A', 1, 2, 3}, {'b', 'm', 0, 0}};
    for (const Bytes& bytes : cases) {
        CBitmap image;
        EXPECT_FALSE(LoadBytes(image, bytes));
        EXPECT_EQ(image.error.code, ErrorCode::NotBmp);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.palette, nullptr);
        EXPECT_EQ(image.biSize(), 0u);
        // The bytes that were read stay in fileHeader after the refusal, while the other fields
        // checked here are empty.
        if (bytes.size() >= 2) {
            EXPECT_EQ(image.fileHeader[1], bytes[1]);
        }
    }
}

TEST(LoadFailures, UndecodableFormatsAreRefusedNamingCompressionAndBits)
{
    struct Case {
        std::uint32_t compression;
        std::uint16_t bits;
    } cases[] = {
        {0, 0}, {0, 2}, {0, 64}, {1, 4}, {1, 24}, {2, 8}, {3, 24}, {3, 8}, {6, 24}, {4, 24}, {5, 24}, {7, 8},
    };
    for (const Case& c : cases) {
        BmpFile f = Picture(24, 2, 2);
        // Depth and compression are overwritten after the picture is built, so the pixel data does
        // not fit them. That does no harm, because the pair has to be refused before any pixel is
        // decoded. Compression 1 goes with 8 bits and 2 with 4 bits, so {1, 4} and {2, 8} are
        // crossed pairs.
        f.bits = c.bits;
        f.compression = c.compression;
        CBitmap image;
        EXPECT_FALSE(LoadBytes(image, f.Build()));
        EXPECT_EQ(image.error.code, ErrorCode::Unsupported);
        EXPECT_EQ(image.error.compression, c.compression);
        EXPECT_EQ(image.error.bitCount, c.bits);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(LoadFailures, ImagesOverThePixelLimitAreRefusedBeforeAllocating)
{
    // 65536 x 32768 is 2^31, one more than allowed, and 46341 is the smallest side of a square
    // that goes over. Both products overflow a signed 32-bit integer, and so does the magnitude of
    // INT32_MIN, so the check needs wider arithmetic.
    struct Case {
        std::int32_t width, height;
    } cases[] = {
        {65536, 32768}, {46341, 46341}, {INT32_MIN, 1}, {1, INT32_MIN}, {INT32_MAX, -2},
    };
    for (const Case& c : cases) {
        BmpFile f(c.width, c.height, 8);
        f.palette = FullPalette(8);
        CBitmap image;
        EXPECT_FALSE(LoadBytes(image, f.Build()));
        EXPECT_EQ(image.error.code, ErrorCode::TooLarge);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(LoadFailures, LimitCanBeLoweredAndTheMessageNamesTheLimitInForce)
{
    CBitmap image;
    // The limit belongs to the object and stays in force for later loads: 3 x 2 = 6 pixels is
    // refused, and 5 x 1 = 5, exactly the limit, then loads into the same image.
    image.maxPixels = 5;
    EXPECT_FALSE(LoadBytes(image, Picture(24, 3, 2).Build()));
    EXPECT_EQ(image.error.code, ErrorCode::TooLarge);
    EXPECT_EQ(Describe(image.error), "image of 3 x 2 pixels exceeds the limit of 5 pixels");
    EXPECT_TRUE(LoadBytes(image, Picture(24, 5, 1).Build()));
}

// A store allocator that has no memory to give.
StoreMemory NoMemory(std::size_t)
{
    // An empty StoreMemory reports the failure, so sizes close to the limit can be tried without
    // reserving gigabytes.
    return StoreMemory {};
}

TEST(LoadFailures, TheLimitIsTheLastPixelCountAllowedAndMessagesNameWidthThenHeight)
{
    // Up to 2^31 - 1 pixels the size is allowed, and an allocation that
    // fails is out of memory; one pixel more is over the limit. Sizes are
    // never square, so that a message with width and height swapped fails.
    struct Case {
        // The sizes are signed as in the file, while the messages give their magnitude: a height
        // of -65536 is reported as 65536 rows. 2 x 1073741824 is 2^31, one pixel over the limit.
        std::int32_t width, height;
        ErrorCode code;
        const char* message;
    } cases[] = {
        {INT32_MAX, 1, ErrorCode::OutOfMemory, "out of memory for an image of 2147483647 x 1 pixels"},
        {1, -INT32_MAX, ErrorCode::OutOfMemory, "out of memory for an image of 1 x 2147483647 pixels"},
        {3, 5, ErrorCode::OutOfMemory, "out of memory for an image of 3 x 5 pixels"},
        {INT32_MIN, 1, ErrorCode::TooLarge, "image of 2147483648 x 1 pixels exceeds the limit of 2147483647 pixels"},
        {70000, 40000, ErrorCode::TooLarge, "image of 70000 x 40000 pixels exceeds the limit of 2147483647 pixels"},
        {2, 1073741824, ErrorCode::TooLarge, "image of 2 x 1073741824 pixels exceeds the limit of 2147483647 pixels"},
        // No columns: no pixels to count, but a line of the header for
        // each row.
        {0, INT32_MAX, ErrorCode::TooManyRows,
         "a picture without columns may have at most 65535 rows, and this one has 2147483647"},
        {0, -65536, ErrorCode::TooManyRows,
         "a picture without columns may have at most 65535 rows, and this one has 65536"},
    };
    for (const Case& c : cases) {
        BmpFile f(c.width, c.height, 24);
        CBitmap image;
        // Set for each case, which also fixes the order of the checks: if memory were asked for
        // before the size was checked, the sizes over a limit would report OutOfMemory.
        image.storeAllocator = StoreAllocator {NoMemory};
        EXPECT_FALSE(LoadBytes(image, f.Build()));
        EXPECT_EQ(image.error.code, c.code) << c.message;
        EXPECT_EQ(Describe(image.error), c.message);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(Load, ZeroWidthOrHeightGivesAnEmptyStore)
{
    // 65535 is the largest number of rows allowed without columns. 100000 columns without rows are
    // accepted, as the row limit does not concern them. The store is null after these successful
    // loads, so a null store alone does not mean failure.
    for (auto dims : {std::pair<int, int> {0, 5}, {5, 0}, {0, 0}, {0, 65535}, {100000, 0}}) {
        BmpFile f = Picture(24, 0, 0);
        f.width = dims.first;
        f.height = dims.second;
        CBitmap image;
        EXPECT_TRUE(LoadBytes(image, f.Build()));
        EXPECT_EQ(image.pixelCount, 0);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// Loads a palette picture, then one without a palette, then something that is no BMP. Nothing of
// an earlier load may remain, and a failed load empties the image instead of keeping the last good
// picture.
TEST(Load, SecondLoadReplacesTheFirst)
{
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, Picture(8, 4, 4).Build()));
    EXPECT_EQ(image.paletteCount, 256);
    ASSERT_TRUE(LoadBytes(image, Picture(24, 2, 1).Build()));
    EXPECT_EQ(image.paletteCount, 0);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.pixelCount, 2);
    EXPECT_EQ(PixelAt(image, 1), Expected(24, Value(24, 0, 1)));
    EXPECT_FALSE(LoadBytes(image, Bytes {'X'}));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.pixelCount, 0);
}

TEST(Load, ResetReleasesTheStoreAndZeroesTheHeaders)
{
    CBitmap image;
    ASSERT_TRUE(LoadBytes(image, Picture(4, 3, 3).Build()));
    // Starts from a 4-bit picture so that there is both a palette and a store to release.
    image.Reset();
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.paletteCount, 0);
    EXPECT_EQ(image.bfType(), 0);
    EXPECT_EQ(image.Width(), 0u);
}

}  // namespace
