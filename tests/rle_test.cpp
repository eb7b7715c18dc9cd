// Run-length encoded pixel data, RLE8 and RLE4.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_image.h"

namespace {

// Palette entry i as a pixel: green 0x80 tells every entry from an unset
// pixel (0, 0, 0, 0).
Rgba Entry(std::uint32_t i)
{
    // Red falls and blue rises with the index, so no two entries share a colour: entry 5 is (250,
    // 128, 5, 0).
    return {static_cast<std::uint8_t>(255 - i), 0x80, static_cast<std::uint8_t>(i), 0};
}

// The file's side of Entry: the same colours packed as 0xRRGGBB, so entry 5 is 0xFA8005. The two
// must change together, or the expected pixels no longer match the palette.
Bytes RlePalette(std::uint32_t count)
{
    std::vector<std::uint32_t> colours;
    for (std::uint32_t i = 0; i < count; ++i)
        colours.push_back(((255 - i) << 16) | 0x8000 | i);
    return MakePalette(colours);
}

// Wraps a command stream in a BMP, with compression 1 for RLE8 and 2 for RLE4. With oddOffset a
// gap byte makes the stream start at an odd place in the file, which flips the absolute runs that
// need a pad byte.
BmpFile RleFile(bool fourBit, std::int32_t width, std::int32_t height, const Bytes& data, bool oddOffset)
{
    BmpFile f(width, height, fourBit ? 4 : 8);
    f.compression = fourBit ? 2 : 1;
    f.palette = RlePalette(fourBit ? 16 : 256);
    f.pixelData = data;
    f.gap = oddOffset ? 1 : 0;  // headers and palette are even in length
    return f;
}

// One stream and the pixels it must set. Pixels are numbered in stored order, row * width +
// column, so 4 starts the second row of the default 4 x 3 picture.
struct RleCase {
    const char* rule;
    bool fourBit;
    bool oddOffset;
    Bytes data;
    std::map<std::size_t, std::uint32_t> set;  // pixel -> palette entry; others unset
    std::int32_t width = 4;
    std::int32_t height = 3;
};

// In the RLE8 run past the end of the picture, the delta 2, 2 leads to pixel 2 * 4 + 2 = 10, and
// of the five pixels that follow only 10 and 11 exist. In the padding cases, 3 data bytes from an
// even place in the file end at an odd one, so a byte is skipped; from an odd place they end at an
// even one.
const RleCase kCases[] = {
    // RLE8
    {"end of bitmap first stores nothing", false, false, {0, 1}, {}},
    {"commands after the end of bitmap are not decoded",
     false,
     false,
     {2, 5, 0, 1, 3, 6, 0, 0, 2, 7},
     {{0, 5}, {1, 5}}},
    {"encoded run", false, false, {3, 5, 0, 1}, {{0, 5}, {1, 5}, {2, 5}}},
    {"data without end of bitmap ends at the end of data", false, false, {3, 5}, {{0, 5}, {1, 5}, {2, 5}}},
    {"end of line moves to the next row", false, false, {0, 0, 2, 7, 0, 1}, {{4, 7}, {5, 7}}},
    {"delta moves right and down", false, false, {0, 2, 1, 1, 2, 9, 0, 1}, {{5, 9}, {6, 9}}},
    {"delta offsets are unsigned", false, false, {0, 2, 0x80, 0, 1, 4}, {{128, 4}}, 200, 1},
    {"run past the end of a row continues on the next",
     false,
     false,
     {6, 3},
     {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}},
    {"run past the end of the picture is dropped", false, false, {0, 2, 2, 2, 5, 6}, {{10, 6}, {11, 6}}},
    {"delta past the picture ends decoding", false, false, {0, 2, 0, 255, 2, 7, 0, 0, 2, 7}, {}},
    {"odd absolute run at an even offset skips a pad byte",
     false,
     false,
     {0, 3, 1, 2, 3, 0xFF, 2, 7},
     {{0, 1}, {1, 2}, {2, 3}, {3, 7}, {4, 7}}},
    {"even absolute run at an even offset skips nothing",
     false,
     false,
     {0, 4, 1, 2, 3, 4, 2, 7},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 7}, {5, 7}}},
    {"odd absolute run at an odd offset skips nothing",
     false,
     true,
     {0, 3, 1, 2, 3, 2, 7},
     {{0, 1}, {1, 2}, {2, 3}, {3, 7}, {4, 7}}},
    {"even absolute run at an odd offset skips a pad byte",
     false,
     true,
     {0, 4, 1, 2, 3, 4, 0xFF, 2, 7},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 7}, {5, 7}}},
    {"cut inside an absolute run keeps what was read", false, false, {0, 5, 1, 2}, {{0, 1}, {1, 2}}},
    {"cut right after a delta escape", false, false, {3, 5, 0, 2}, {{0, 5}, {1, 5}, {2, 5}}},
    {"cut inside a delta", false, false, {1, 5, 0, 2, 5}, {{0, 5}}},
    {"cut inside a command", false, false, {2, 7, 0}, {{0, 7}, {1, 7}}},
    // RLE4
    {"RLE4 encoded run alternates nibbles, high first",
     true,
     false,
     {5, 0x12, 0, 1},
     {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 1}}},
    {"RLE4 commands after the end of bitmap are not decoded", true, false, {2, 0x55, 0, 1, 3, 0x66}, {{0, 5}, {1, 5}}},
    {"RLE4 end of line", true, false, {0, 0, 2, 0x77, 0, 1}, {{4, 7}, {5, 7}}},
    {"RLE4 delta", true, false, {0, 2, 1, 1, 2, 0x99, 0, 1}, {{5, 9}, {6, 9}}},
    {"RLE4 run past the end of the picture is dropped", true, false, {0, 2, 3, 2, 4, 0x56}, {{11, 5}}},
    {"RLE4 absolute run of 5 at an even offset skips a pad byte",
     true,
     false,
     {0, 5, 0x12, 0x34, 0x50, 0xFF, 2, 0x77},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 7}, {6, 7}}},
    {"RLE4 absolute run of 4 at an even offset skips nothing",
     true,
     false,
     {0, 4, 0x12, 0x34, 2, 0x77},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 7}, {5, 7}}},
    {"RLE4 absolute run of 3 at an odd offset skips a pad byte",
     true,
     true,
     {0, 3, 0x12, 0x30, 0xFF, 2, 0x77},
     {{0, 1}, {1, 2}, {2, 3}, {3, 7}, {4, 7}}},
    {"RLE4 cut inside an absolute run", true, false, {0, 4, 0x12}, {{0, 1}, {1, 2}}},
    {"RLE4 cut inside a delta", true, false, {1, 0x50, 0, 2, 5}, {{0, 5}}},
};

TEST(RunLength, EachCommandStoresExactlyItsPixels)
{
    for (const RleCase& c : kCases) {
        SCOPED_TRACE(c.rule);
        const BmpFile file = RleFile(c.fourBit, c.width, c.height, c.data, c.oddOffset);
        const Bytes bytes = file.Build();
        // Byte 10 is the low byte of the header's offset to the pixel data, so this proves that
        // the gap gave the parity the case needs.
        ASSERT_EQ(bytes[10] & 1, c.oddOffset ? 1 : 0);
        CBitmap image;
        // The table holds streams cut short as well: these must load too, with the pixels decoded
        // before the cut.
        ASSERT_TRUE(LoadBytes(image, bytes));
        // Goes over the whole picture, not just the set, so a pixel stored where none belongs
        // fails too.
        for (std::size_t k = 0; k < static_cast<std::size_t>(image.pixelCount); ++k) {
            const auto it = c.set.find(k);
            const Rgba want = it == c.set.end() ? Rgba {0, 0, 0, 0} : Entry(it->second);
            ASSERT_EQ(PixelAt(image, k), want) << "pixel " << k;
        }
    }
}

// Encodes rows of palette indices with encoded runs, absolute runs and
// end-of-line commands, the way an image editor does.
Bytes Encode(bool fourBit, const std::vector<std::vector<std::uint32_t>>& rows)
{
    Bytes out;
    for (const auto& row : rows) {
        std::size_t c = 0;
        while (c < row.size()) {
            std::size_t run = 1;
            while (c + run < row.size() && run < 255 && row[c + run] == row[c])
                ++run;
            // The last one or two pixels of a row go out as runs as well, because an absolute
            // count of 0, 1 or 2 would read as end of line, end of bitmap or delta.
            if (run >= 3 || row.size() - c < 3) {
                out.push_back(static_cast<std::uint8_t>(run));
                // An RLE4 run alternates two nibbles, so both hold the index: 7 becomes 0x77.
                out.push_back(static_cast<std::uint8_t>(fourBit ? (row[c] << 4) | row[c] : row[c]));
                c += run;
                continue;
            }
            // Absolute run up to the next run of three.
            std::size_t n = 0;
            while (c + n < row.size() && n < 254 &&
                   !(c + n + 2 < row.size() && row[c + n] == row[c + n + 1] && row[c + n] == row[c + n + 2]))
                ++n;
            // In 1 2 2 2 the next run starts after one pixel, too few for an absolute run, so this
            // one takes 1 2 2 and leaves the last 2.
            if (n < 3)
                n = std::min<std::size_t>(3, row.size() - c);
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n));
            std::size_t bytes = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (!fourBit) {
                    out.push_back(static_cast<std::uint8_t>(row[c + i]));
                    ++bytes;
                } else if (i % 2 == 0) {
                    out.push_back(static_cast<std::uint8_t>(row[c + i] << 4));
                    ++bytes;
                } else {
                    out.back() = static_cast<std::uint8_t>(out.back() | row[c + i]);
                }
            }
            // Commands take an even number of bytes and the stream starts at an even offset, so
            // the parity of the data alone decides the pad.
            if (bytes % 2)
                out.push_back(0);
            c += n;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

TEST(RunLength, EncodedPictureDecodesLikeTheSamePictureUncompressed)
{
    for (bool fourBit : {false, true}) {
        SCOPED_TRACE(fourBit ? "RLE4" : "RLE8");
        const std::uint32_t width = 37, height = 9;
        std::vector<std::vector<std::uint32_t>> rows(height);
        // Blocks of five columns take turns between one index, for encoded runs, and indices 7
        // apart, for absolute runs. Row 2 in RLE8 starts with five times 6, then 37, 44, 51, 58,
        // 65.
        for (std::uint32_t r = 0; r < height; ++r)
            for (std::uint32_t c = 0; c < width; ++c)
                rows[r].push_back(((c / 5) % 2 ? (c * 7 + r) : (r * 3)) % (fourBit ? 16 : 256));

        BmpFile plain(width, height, fourBit ? 4 : 8);
        plain.palette = RlePalette(fourBit ? 16 : 256);
        plain.pixelData = PackRows(plain.bits, rows);
        const BmpFile packed = RleFile(fourBit, width, height, Encode(fourBit, rows), false);

        CBitmap a, b;
        ASSERT_TRUE(LoadBytes(a, plain.Build()));
        ASSERT_TRUE(LoadBytes(b, packed.Build()));
        EXPECT_EQ(AllPixels(a), AllPixels(b));
        std::string ta, tb;
        a.FormatHeader("img", ta);
        b.FormatHeader("img", tb);
        EXPECT_EQ(ta, tb);
    }
}

}  // namespace
