// Transparency through the built program: --background composites over a
// colour, --transparent gives see-through pixels a key code that no opaque
// pixel takes, for BMPs with alpha of their own and for PNGs; and PNG input
// as a user meets it (report line, standard input, same header as the BMP
// of the same pixels).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "png_builder.h"
#include "test_image.h"
#include "refused_value.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kExe = BMP332_EXE;

// A top-down 32-bit BMP of the pixels (red, green, blue, alpha), one row.
Bytes Rgba32(const std::vector<Rgba>& pixels, std::int32_t width)
{
    const std::int32_t height = static_cast<std::int32_t>(pixels.size()) / width;
    BmpFile file(width, -height, 32);
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(height));
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        const Rgba& p = pixels[k];
        rows[k / static_cast<std::size_t>(width)].push_back(
            (std::uint32_t {p[3]} << 24) | (std::uint32_t {p[0]} << 16) | (std::uint32_t {p[1]} << 8) | p[2]);
    }
    file.pixelData = PackRows(32, rows);
    return file.Build();
}

TEST(Transparency, AlphaDecidesTheKeyAndTheBackgroundBlendsTheRest)
{
    struct Case {
        const char* rule;
        Rgba pixel;
        std::vector<std::string> options;
        std::uint8_t code;
    };
    // Codes worked out by hand: 0xE3 is (255, 0, 255) shown; the shown
    // colours nearest it are 0xC3 (219, 0, 255) and 0xE7 (255, 36, 255),
    // and the lower wins.
    const Case cases[] = {
        {"alpha 0 is see-through", {10, 200, 30, 0}, {"--transparent=0xE3"}, 0xE3},
        {"alpha 127 is see-through", {10, 200, 30, 127}, {"--transparent=227"}, 0xE3},
        {"alpha 128 is opaque", {255, 0, 0, 128}, {"--transparent=0xE3"}, 0xE0},
        {"alpha 255 is opaque", {0, 255, 0, 255}, {"--transparent=0xe3"}, 0x1C},
        {"an opaque pixel of the key takes the nearest other code", {255, 0, 255, 255}, {"--transparent=0xE3"}, 0xC3},
        {"the key may be any code", {0, 0, 0, 0}, {"--transparent=0"}, 0x00},
        // (0, 36, 0) and (36, 0, 0) are nearest black; the lower wins.
        {"an opaque black under key 0 takes 0x04", {0, 0, 0, 255}, {"--transparent=0"}, 0x04},
        {"without the options alpha is ignored", {255, 0, 255, 0}, {}, 0xE3},
        // (a * c + (255 - a) * bg + 127) / 255 per channel.
        {"half over black rounds 127.5 up", {255, 255, 255, 128}, {"--background=000000"}, 0x92},
        {"alpha 1 over black is 1", {255, 255, 255, 1}, {"--background=000000"}, 0x00},
        {"alpha 254 of black over white is 1", {0, 0, 0, 254}, {"--background=ffffff"}, 0x00},
        {"alpha 127 of black over white is 128", {0, 0, 0, 127}, {"--background=FFFFFF"}, 0x92},
        {"alpha 0 shows the background", {1, 2, 3, 0}, {"--background=#20e0c0"}, 0x3F},
        {"the key takes what alpha leaves see-through",
         {255, 255, 255, 100},
         {"--background=ff0000", "--transparent=7"},
         0x07},
        {"the background blends what stays", {255, 255, 255, 200}, {"--background=000000", "--transparent=7"}, 0xDB},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The pixel beside an opaque one, so that the file's alpha counts
        // (a 32-bit BMP whose fourth bytes are all 0 is opaque).
        ASSERT_TRUE(WriteFile(dir / "in.bmp", Rgba32({c.pixel, Rgba {0, 0, 0, 255}}, 2)));
        const Converted out = RunConversion(kExe, dir.path(), "in.bmp", c.options);
        ASSERT_EQ(out.run.status, 0) << out.run.err;
        EXPECT_EQ(out.run.err, "");
        const std::vector<std::uint8_t> codes = CodesOf(out.header);
        ASSERT_EQ(codes.size(), 2u) << out.header;
        EXPECT_EQ(codes[0], c.code);
    }
}

TEST(Transparency, OnlyAPictureWithAlphaOfItsOwnHasSeeThroughPixels)
{
    // Alpha 0 everywhere: a 32-bit BMP's fourth bytes that are all 0 say
    // nothing, so every pixel is opaque; a bit-field BMP with an alpha
    // mask means it.
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "zero.bmp", Rgba32({Rgba {255, 0, 0, 0}, Rgba {0, 0, 255, 0}}, 2)));
    BmpFile fields(2, 1, 32);
    fields.compression = 3;
    fields.headerSize = 56;
    fields.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    fields.pixelData = PackRows(32, {{0x00FF0000, 0xFF0000FF}});
    ASSERT_TRUE(WriteFile(dir / "fields.bmp", fields.Build()));
    BmpFile noMask = fields;
    noMask.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    ASSERT_TRUE(WriteFile(dir / "nomask.bmp", noMask.Build()));
    struct Case {
        const char* file;
        std::vector<std::uint8_t> codes;
    };
    const Case cases[] = {
        {"zero.bmp", {0xE0, 0x03}},
        {"fields.bmp", {0x1F, 0x03}},
        {"nomask.bmp", {0xE0, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Converted out = RunConversion(kExe, dir.path(), c.file, {"--transparent=0x1F"});
        ASSERT_EQ(out.run.status, 0) << out.run.err;
        EXPECT_EQ(CodesOf(out.header), c.codes);
    }
}

TEST(Transparency, DitheringSkipsSeeThroughPixelsAndIsUnchangedWithoutThem)
{
    // A gradient with no see-through pixel: dithered with a key no pixel
    // comes out as, the codes are those of --dither alone.
    std::vector<Rgba> gradient;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 21; ++x)
            gradient.push_back(Rgba {static_cast<std::uint8_t>(x * 12), static_cast<std::uint8_t>(y * 29),
                                     static_cast<std::uint8_t>(x * y), 255});
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "g.bmp", Rgba32(gradient, 21)));
    const Converted plain = RunConversion(kExe, dir.path(), "g.bmp", {"--dither"});
    ASSERT_EQ(plain.run.status, 0) << plain.run.err;
    const std::vector<std::uint8_t> codes = CodesOf(plain.header);
    const std::set<std::uint8_t> used(codes.begin(), codes.end());
    int unused = 0;
    while (used.count(static_cast<std::uint8_t>(unused)) != 0)
        ++unused;
    const Converted keyed =
        RunConversion(kExe, dir.path(), "g.bmp", {"--dither", "--transparent=" + std::to_string(unused)});
    EXPECT_EQ(keyed.header, plain.header);

    // Half the pixels see-through: they all take the key, and the opaque
    // ones never do. A see-through pixel between two opaque ones passes
    // no error on: the opaque pixels after it are as if it were not there
    // and the row began with them.
    std::vector<Rgba> holes = gradient;
    for (std::size_t k = 0; k < holes.size(); k += 2)
        holes[k][3] = 0;
    ASSERT_TRUE(WriteFile(dir / "h.bmp", Rgba32(holes, 21)));
    const Converted holed = RunConversion(kExe, dir.path(), "h.bmp", {"--dither", "--transparent=0xE3"});
    ASSERT_EQ(holed.run.status, 0) << holed.run.err;
    const std::vector<std::uint8_t> holedCodes = CodesOf(holed.header);
    ASSERT_EQ(holedCodes.size(), holes.size());
    for (std::size_t k = 0; k < holes.size(); ++k)
        EXPECT_EQ(holedCodes[k] == 0xE3, holes[k][3] == 0) << k;
    // One opaque pixel alone among see-through ones gets no error from
    // anywhere: it is coded as the plain conversion codes it.
    std::vector<Rgba> lone(9, Rgba {0, 0, 0, 0});
    lone[4] = Rgba {100, 150, 200, 255};
    ASSERT_TRUE(WriteFile(dir / "l.bmp", Rgba32(lone, 3)));
    const Converted alone = RunConversion(kExe, dir.path(), "l.bmp", {"--dither", "--transparent=0xE3"});
    const std::vector<std::uint8_t> loneCodes = CodesOf(alone.header);
    ASSERT_EQ(loneCodes.size(), 9u);
    // 100 -> level 109 (code 3), 150 -> 146 (4), 200 -> 170 (2).
    EXPECT_EQ(loneCodes[4], (3 << 5) | (4 << 2) | 2);
}

TEST(Transparency, TheDeclarationDefinesTheKey)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Rgba32({Rgba {1, 2, 3, 0}, Rgba {0, 0, 0, 255}}, 2)));
    const RunResult r =
        RunProgram(kExe, {"--transparent=0xe3", "--declaration=img.h", "in.bmp", "img.c", "img"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "img.h").find("\n#define IMG_TRANSPARENT 0xE3\n"), std::string::npos)
        << ReadFile(dir / "img.h");
    const RunResult none = RunProgram(kExe, {"--declaration=d.h", "in.bmp", "d.c", "img"}, dir.path());
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(ReadFile(dir / "d.h").find("TRANSPARENT"), std::string::npos);
}

TEST(Transparency, ABadValueIsRefusedWithOneLineAndNoFile)
{
    const char* const cases[][2] = {
        {"--background=red", "invalid --background value 'red': it must be a colour as six hex digits, RRGGBB"},
        {"--background=12345", "invalid --background value '12345'"},
        {"--background=1234567", "invalid --background value '1234567'"},
        {"--background=12345g", "invalid --background value '12345g'"},
        {"--background=", "invalid --background value ''"},
        {"--transparent=256", "invalid --transparent value '256': it must be a code from 0 to 255"},
        {"--transparent=x", "invalid --transparent value 'x'"},
        {"--transparent=0x100", "invalid --transparent value '0x100'"},
        {"--transparent=-1", "invalid --transparent value '-1'"},
        {"--transparent=0x", "invalid --transparent value '0x'"},
    };
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Rgba32({Rgba {1, 2, 3, 0}}, 1)));
    for (const auto& c : cases)
        ExpectRefusedValue(kExe, dir, c[0], std::string("bmp332: ") + c[1]);
}

#ifdef BMP332_READS_PNG

// A small RGBA PNG with every kind of alpha, and the same pixels as a BMP.
PngPicture SmallRgba()
{
    PngPicture p;
    p.width = 3;
    p.height = 2;
    p.colourType = 6;
    p.samples = {255, 0, 0, 255, 10, 20, 30, 0, 255, 0, 255, 255, 255, 255, 255, 128, 40, 90, 200, 127, 0, 0, 0, 1};
    return p;
}

std::vector<Rgba> SmallRgbaPixels()
{
    const PngPicture p = SmallRgba();
    std::vector<Rgba> pixels;
    for (std::size_t k = 0; k < p.samples.size(); k += 4)
        pixels.push_back(Rgba {static_cast<std::uint8_t>(p.samples[k]), static_cast<std::uint8_t>(p.samples[k + 1]),
                               static_cast<std::uint8_t>(p.samples[k + 2]),
                               static_cast<std::uint8_t>(p.samples[k + 3])});
    return pixels;
}

TEST(PngInput, APngGivesTheHeaderOfTheBmpOfItsPixelsInEveryMode)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.png", MakePng(SmallRgba())));
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Rgba32(SmallRgbaPixels(), 3)));
    const std::vector<std::vector<std::string>> modes = {{},
                                                         {"--dither"},
                                                         {"--no-prologue"},
                                                         {"--transparent=0xE3"},
                                                         {"--transparent=0xE3", "--dither"},
                                                         {"--background=336699"},
                                                         {"--background=336699", "--transparent=0", "--dither"},
                                                         {"--declaration=d.h", "--form=strings"},
                                                         {"--declaration=d.h", "--dither", "--machine=next"}};
    for (const auto& options : modes) {
        std::string name;
        for (const std::string& o : options)
            name += o + " ";
        SCOPED_TRACE(name);
        const Converted png = RunConversion(kExe, dir.path(), "in.png", options);
        const Converted bmp = RunConversion(kExe, dir.path(), "in.bmp", options);
        ASSERT_EQ(png.run.status, 0) << png.run.err;
        EXPECT_EQ(png.run.out, "Read png in.png width 3 height 2 png 32\n");
        EXPECT_EQ(png.run.err, "");
        EXPECT_EQ(png.header, bmp.header);
    }
}

TEST(PngInput, StandardInputAndAPipeReadAPngAsAFile)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.png", MakePng(SmallRgba())));
    const Converted file = RunConversion(kExe, dir.path(), "in.png", {});
    const RunResult piped = RunProgram("/bin/sh", {"-c", "cat in.png | \"$0\" - out.h img", kExe}, dir.path());
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "Read png - width 3 height 2 png 32\n");
    EXPECT_EQ(ReadFile(dir / "out.h"), file.header);
    const RunResult redirected = RunProgram("/bin/sh", {"-c", "\"$0\" - - img < in.png", kExe}, dir.path());
    ASSERT_EQ(redirected.status, 0) << redirected.err;
    EXPECT_EQ(redirected.out, file.header);
    EXPECT_EQ(redirected.err, "Read png - width 3 height 2 png 32\n");
}

TEST(PngInput, ABrokenPngFailsWithOneLineAndLeavesNoFile)
{
    const Bytes good = MakePng(SmallRgba());
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "cut.png", Bytes(good.begin(), good.end() - 20)));
    ASSERT_TRUE(WriteFile(dir / "out.h", {'o', 'l', 'd'}));
    const RunResult r = RunProgram(kExe, {"cut.png", "out.h", "img"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "bmp332: cut.png: not a valid PNG file: the file ends before its image data does\n");
    EXPECT_EQ(ReadFile(dir / "out.h"), "old");
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"cut.png", "out.h"}));
}

#endif

}  // namespace

namespace {

// The preview's pixel (x, y from the top) of a 24-bit bottom-up BMP: red,
// green, blue.
Rgba PreviewPixel(const std::string& bmp, int width, int height, int x, int y)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
    return Rgba {static_cast<std::uint8_t>(bmp.at(at + 2)), static_cast<std::uint8_t>(bmp.at(at + 1)),
                 static_cast<std::uint8_t>(bmp.at(at)), 0};
}

TEST(Transparency, ThePreviewShowsTheKeyAsACheckerboardOrItsBackground)
{
    // 17 x 9: see-through everywhere but the last column, which is white.
    std::vector<Rgba> pixels;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            pixels.push_back(x == 16 ? Rgba {255, 255, 255, 255} : Rgba {0, 0, 0, 0});
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Rgba32(pixels, 17)));
    ASSERT_EQ(RunProgram(kExe, {"-q", "--transparent=0xE3", "in.bmp", "in.h", "img"}, dir.path()).status, 0);
    const RunResult checker = RunProgram(BMP332_PREVIEW_EXE, {"--transparent=0xE3", "in.h", "checker.bmp"}, dir.path());
    ASSERT_EQ(checker.status, 0) << checker.err;
    const std::string shown = ReadFile(dir / "checker.bmp");
    struct Case {
        int x, y;
        Rgba colour;
    };
    const Case squares[] = {{0, 0, {0xCC, 0xCC, 0xCC, 0}}, {7, 7, {0xCC, 0xCC, 0xCC, 0}}, {8, 0, {0x99, 0x99, 0x99, 0}},
                            {0, 8, {0x99, 0x99, 0x99, 0}}, {8, 8, {0xCC, 0xCC, 0xCC, 0}}, {16, 4, {255, 255, 255, 0}}};
    for (const Case& c : squares)
        EXPECT_EQ(PreviewPixel(shown, 17, 9, c.x, c.y), c.colour) << c.x << ", " << c.y;
    const RunResult coloured =
        RunProgram(BMP332_PREVIEW_EXE, {"--transparent=227", "--background=102030", "in.h", "c.bmp"}, dir.path());
    ASSERT_EQ(coloured.status, 0) << coloured.err;
    EXPECT_EQ(PreviewPixel(ReadFile(dir / "c.bmp"), 17, 9, 8, 0), (Rgba {0x10, 0x20, 0x30, 0}));
    // Without the option the key is a colour like any other: magenta.
    ASSERT_EQ(RunProgram(BMP332_PREVIEW_EXE, {"in.h", "plain.bmp"}, dir.path()).status, 0);
    EXPECT_EQ(PreviewPixel(ReadFile(dir / "plain.bmp"), 17, 9, 0, 0), (Rgba {255, 0, 255, 0}));
    for (const char* bad : {"--transparent=300", "--background=blue"}) {
        const RunResult r = RunProgram(BMP332_PREVIEW_EXE, {bad, "in.h", "bad.bmp"}, dir.path());
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err.rfind("bmp332-preview: invalid --", 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(dir / "bad.bmp"));
    }
}

}  // namespace
