// bmp332-preview: a header shown as an RGB 3-3-2 display shows it.
#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "bitmap/endian.h"
#include "bmp_builder.h"
#include "preview/preview.h"
#include "tool_runner.h"

namespace {

const std::string kExe = BMP332_EXE;
const std::string kPreview = BMP332_PREVIEW_EXE;

TEST(Preview, ChannelsAreExpandedByRepeatingTheirBits)
{
    struct Case { std::uint8_t v; std::uint8_t r, g, b; } cases[] = {
        {0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xE0, 0xFF, 0x00, 0x00},
        {0x1C, 0x00, 0xFF, 0x00}, {0x03, 0x00, 0x00, 0xFF}, {0x20, 0x24, 0x00, 0x00},
        {0x48, 0x49, 0x49, 0x00}, {0x01, 0x00, 0x00, 0x55}, {0x02, 0x00, 0x00, 0xAA},
    };
    for (const Case& c : cases) {
        std::uint8_t rgb[3];
        ExpandRgb332(c.v, rgb);
        EXPECT_EQ(rgb[0], c.r) << int(c.v);
        EXPECT_EQ(rgb[1], c.g) << int(c.v);
        EXPECT_EQ(rgb[2], c.b) << int(c.v);
    }
}

TEST(Preview, ConvertingThePreviewAgainGivesTheSameHeader)
{
    TempDir dir;
    // 300 x 3: wider than a prologue byte, and an odd row length.
    const std::uint32_t width = 300, height = 3;
    std::vector<std::vector<std::uint32_t>> rows(height);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c)
            rows[r].push_back((c * 0x10203u + r * 0x405060u) & 0xFFFFFF);
    BmpFile f(width, height, 24);
    f.pixelData = PackRows(24, rows);
    ASSERT_TRUE(WriteFile(dir / "in.bmp", f.Build()));

    ASSERT_EQ(RunProgram(kExe, {"in.bmp", "a.h", "img"}, dir.path()).status, 0);
    const RunResult p = RunProgram(kPreview, {"a.h", "preview.bmp"}, dir.path());
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, "");
    ASSERT_EQ(RunProgram(kExe, {"preview.bmp", "b.h", "img"}, dir.path()).status, 0);
    EXPECT_EQ(ReadFile(dir / "a.h"), ReadFile(dir / "b.h"));

    CBitmap preview(dir / "preview.bmp");
    ASSERT_FALSE(preview.error);
    EXPECT_EQ(preview.Width(), width);
    EXPECT_EQ(preview.Height(), height);
    EXPECT_EQ(preview.biBitCount(), 24);
}

TEST(Preview, RowsArePaddedToFourBytesBottomRowFirstAndTheSizesAreTheFiles)
{
    // Widths whose rows of 3-byte pixels need 3, 2, 1 and no padding bytes.
    for (std::uint32_t width : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(width);
        Rgb332Image image;
        image.width = width;
        image.height = 2;
        for (std::uint32_t i = 0; i < 2 * width; ++i)
            image.pixels.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 0xE0 : 0x03));  // red, blue
        const std::vector<std::uint8_t> bmp = PreviewBmp(image);
        const std::size_t stride = (width * 3 + 3) / 4 * 4;
        ASSERT_EQ(bmp.size(), 54 + 2 * stride);
        EXPECT_EQ(LoadLE32(bmp.data() + 2), bmp.size()) << "bfSize";
        EXPECT_EQ(LoadLE32(bmp.data() + 10), 54u) << "bfOffBits";
        EXPECT_EQ(LoadLE32(bmp.data() + 34), 2 * stride) << "biSizeImage";
        EXPECT_EQ(LoadLE32(bmp.data() + 14), 40u) << "biSize";
        EXPECT_EQ(LoadLE32(bmp.data() + 18), width) << "biWidth";
        EXPECT_EQ(LoadLE32(bmp.data() + 22), 2u) << "biHeight";
        EXPECT_EQ(bmp[26] | bmp[27] << 8, 1) << "biPlanes";
        EXPECT_EQ(bmp[28] | bmp[29] << 8, 24) << "biBitCount";
        // File row 1 is the picture's top row (pixels 0 .. width-1); each
        // pixel blue, green, red; the padding zero.
        for (std::uint32_t row = 0; row < 2; ++row) {
            const std::uint8_t* line = bmp.data() + 54 + row * stride;
            for (std::uint32_t c = 0; c < width; ++c) {
                const std::uint32_t i = (1 - row) * width + c;
                const bool red = i % 2 == 0;
                EXPECT_EQ(line[3 * c + 0], red ? 0x00 : 0xFF) << row << " " << c;
                EXPECT_EQ(line[3 * c + 1], 0x00);
                EXPECT_EQ(line[3 * c + 2], red ? 0xFF : 0x00);
            }
            for (std::size_t pad = width * 3; pad < stride; ++pad)
                EXPECT_EQ(line[pad], 0) << "padding";
        }
    }
}

TEST(Preview, FilesThatAreNotSuchHeadersAreRefusedWithoutOutput)
{
    const std::string top = "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n";
    struct Case { const char* rule; std::string text; const char* reason; } cases[] = {
        {"no declaration", "int x = 3;\n", "no \"const unsigned char NAME[] = {\" declaration"},
        {"no closing brace", top + "  0x8, 0x1, 0x1,\n  0x00, ", "no closing brace"},
        {"too few pixels", top + "  0x8, 0x1, 0x2,\n  0x00, \n};", "announces 2 x 1 pixels but the array holds 1"},
        {"too many pixels", top + "  0x8, 0x1, 0x1,\n  0x00, 0x01, \n};", "announces 1 x 1 pixels but the array holds 2"},
        {"not 8 bits", top + "  0x10, 0x1, 0x1,\n  0x00, \n};", "16 bits per pixel, not 8"},
        {"not a byte", top + "  0x8, 0x1, 0x1,\n  0x100, \n};", "pixel 0 is 256, not a byte"},
        {"not a number", top + "  0x8, 0x1, 0x1,\n  zz, \n};", "element 4 is not a number"},
        {"no prologue", top + "  0x8, \n};", "no prologue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        ASSERT_TRUE(WriteFile(dir / "in.h", Bytes(c.text.begin(), c.text.end())));
        const RunResult r = RunProgram(kPreview, {"in.h", "out.bmp"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("bmp332-preview: in.h: not a bmp332 header: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(dir.List(), std::vector<std::string>{"in.h"});
    }
}

TEST(Preview, MissingInputAndMissingArguments)
{
    TempDir dir;
    const RunResult missing = RunProgram(kPreview, {"absent.h", "out.bmp"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "bmp332-preview: absent.h: cannot read input: No such file or directory\n");
    const RunResult usage = RunProgram(kPreview, {"only.h"}, dir.path());
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "Usage: " + kPreview + " <header.h> <out.bmp>\n");
    EXPECT_TRUE(dir.List().empty());
}

}  // namespace
