// The target's own pixels through the built program: the bit layout, the
// shown levels that dithering aims at, the machine presets, the bytes
// alone, and the placement words that stand before the type or after the
// definition only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dither_model.h"
#include "test_image.h"
#include "refused_value.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kExe = BMP332_EXE;

// The byte of an RRRGGGBB code in a layout, by its name: the letters give
// each bit from the highest, each field's bits from its highest.
std::uint8_t Place(std::uint8_t code, const std::string& layout)
{
    // Counts down as bits are placed, so the first letter of a field takes its highest bit. A
    // layout must name R and G three times and B twice; one letter more would make the shift
    // negative.
    int left[3] = {3, 3, 2};  // bits of each field still to place
    const unsigned value[3] = {static_cast<unsigned>(code >> 5), static_cast<unsigned>((code >> 2) & 7),
                               static_cast<unsigned>(code & 3)};
    unsigned out = 0;
    for (char letter : layout) {
        const int field = letter == 'R' ? 0 : letter == 'G' ? 1 : 2;
        // Code 0xE3 has red 7, green 0 and blue 3. In GGGRRRBB that gives 000, then 111, then 11,
        // which is 0x1F.
        out = (out << 1) | ((value[field] >> --left[field]) & 1);
    }
    return static_cast<std::uint8_t>(out);
}

// A 16 x 16 top-down BMP whose pixel k shows code k exactly (the bits
// repeated), so that it codes to k plain and dithered.
Bytes EveryCode()
{
    // The negative height makes the rows run from the top, so pixel k in the file is pixel k of
    // the picture and the codes come out in the order 0 to 255.
    BmpFile file(16, -16, 24);
    std::vector<std::vector<std::uint32_t>> rows(16);
    for (unsigned k = 0; k < 256; ++k) {
        std::uint8_t rgb[3];
        ShownColour(static_cast<std::uint8_t>(k), rgb);
        // PackRows takes a 24-bit pixel as one number, 0xRRGGBB.
        rows[k / 16].push_back((std::uint32_t {rgb[0]} << 16) | (std::uint32_t {rgb[1]} << 8) | rgb[2]);
    }
    file.pixelData = PackRows(24, rows);
    return file.Build();
}

// The bytes a run left: the raw file as it is, or a header's elements.
std::vector<std::uint8_t> BytesOf(const Converted& c, bool raw)
{
    // Skips the three prologue bytes at the start of the raw file, so that both ways return the
    // pixels' bytes alone. A run with --no-prologue must not come through here, since its first
    // three pixels would be lost.
    if (raw)
        return std::vector<std::uint8_t>(c.header.begin() + 3, c.header.end());
    return CodesOf(c.header);
}

TEST(Layout, EveryLayoutPutsEachFieldWhereItsNameSays)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "all.bmp", EveryCode()));
    const char* const layouts[] = {"RRRGGGBB", "RRRBBGGG", "GGGRRRBB", "GGGBBRRR", "BBRRRGGG", "BBGGGRRR"};
    // Plain and dithered codes, each through three kinds of output: the default header, the raw
    // bytes and a separate definition as a braced list. The layout has to be applied in all of
    // them.
    const std::vector<std::vector<std::string>> modes = {{},
                                                         {"--dither"},
                                                         {"--raw"},
                                                         {"--raw", "--dither"},
                                                         {"--declaration=d.h", "--form=list"},
                                                         {"--declaration=d.h", "--form=list", "--dither"}};
    for (const char* layout : layouts) {
        std::vector<std::uint8_t> expected;
        // The picture codes to 0, 1, 2 and so on, so the expected bytes are the layout's own
        // mapping of each code, worked out by Place apart from the converter.
        for (unsigned k = 0; k < 256; ++k)
            expected.push_back(Place(static_cast<std::uint8_t>(k), layout));
        for (const auto& mode : modes) {
            std::vector<std::string> options = mode;
            // Upper or lower case alike.
            std::string name = layout;
            // The modes with a single option, --dither and --raw, pass the name in lower case and
            // the others in upper case, so both spellings are tried for every layout.
            if (mode.size() == 1)
                for (char& c : name)
                    c = static_cast<char>(c - 'A' + 'a');
            options.push_back("--layout=" + name);
            SCOPED_TRACE(std::string(layout) + (mode.empty() ? "" : " " + mode[0]) +
                         (mode.size() > 1 ? " " + mode[1] : ""));
            const Converted out = RunConversion(kExe, dir.path(), "all.bmp", options);
            ASSERT_EQ(out.run.status, 0) << out.run.err;
            EXPECT_EQ(BytesOf(out, mode.size() > 0 && mode[0] == "--raw"), expected);
        }
    }
}

TEST(Layout, ThePreviewReadsEachLayoutBackFromEveryFormOfTheDefinition)
{
    // The picture of every code, converted in a layout and shown by the
    // preview in the same layout: each pixel as it was, in the string
    // literals and the braced list alike.
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "all.bmp", EveryCode()));
    for (const char* layout : {"RRRBBGGG", "GGGRRRBB", "BBGGGRRR"}) {
        for (const char* form : {"--form=strings", "--form=list", "--form=auto"}) {
            SCOPED_TRACE(std::string(layout) + " " + form);
            const std::string option = std::string("--layout=") + layout;
            // With --declaration the output file d.c holds the definition alone, and that is what
            // the preview reads below. The form changes how its bytes are written, and the preview
            // must cope with each.
            ASSERT_EQ(
                RunProgram(kExe, {"-q", option, "--declaration=d.h", form, "all.bmp", "d.c", "img"}, dir.path()).status,
                0);
            // The definition does not go through a layout on its own: the preview gets the same
            // option as the converter, and with another one it would show the bits as other
            // colours.
            const RunResult shown = RunProgram(BMP332_PREVIEW_EXE, {option, "d.c", "shown.bmp"}, dir.path());
            ASSERT_EQ(shown.status, 0) << shown.err;
            CBitmap image;
            const std::string bmp = ReadFile(dir / "shown.bmp");
            ASSERT_TRUE(image.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size()));
            ASSERT_EQ(image.pixelCount, 256);
            // Code 0 at the top left is pixel 15 * 16 + 0 = 240 of the loaded image, and code 255
            // at the bottom right is pixel 15.
            for (unsigned k = 0; k < 256; ++k) {
                // The preview's rows run bottom up; pixel k is row k / 16 from the top.
                const std::size_t at = (15 - k / 16) * 16 + k % 16;
                std::uint8_t rgb[3];
                ShownColour(static_cast<std::uint8_t>(k), rgb);
                const Rgba got = PixelAt(image, at);
                // The fourth byte is set to 0 on both sides, so just the colours are compared.
                EXPECT_EQ((Rgba {got[0], got[1], got[2], 0}), (Rgba {rgb[0], rgb[1], rgb[2], 0})) << k;
            }
        }
    }
}

TEST(Layout, TheKeyIsAByteOfTheLayout)
{
    // 0xE3 in GGGRRRBB is red 0, green 7, blue 3: the see-through pixel
    // takes the byte 0xE3, and an opaque pixel showing (0, 255, 255) the
    // nearest other code, (0, 219, 255) in GGGRRRBB, 0xC3.
    BmpFile file(2, -1, 32);
    // The pixels are 0xAARRGGBB: the first has alpha 0 and a colour that must not matter, the
    // second is opaque.
    file.pixelData = PackRows(32, {{0x00123456, 0xFF00FFFF}});
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", file.Build()));
    const Converted out = RunConversion(kExe, dir.path(), "in.bmp", {"--layout=GGGRRRBB", "--transparent=0xE3"});
    ASSERT_EQ(out.run.status, 0) << out.run.err;
    // Without the key the second pixel would be 0xE3 too. Had the key been read as an RRRGGGBB
    // code and then placed in the layout, the first would come out as 0x1F.
    EXPECT_EQ(CodesOf(out.header), (std::vector<std::uint8_t> {0xE3, 0xC3}));
}

// A gradient picture and its 32-bit BMP.
RgbPicture Gradient(std::uint32_t width, std::uint32_t height)
{
    // Width and height must be at least 2, because the ramps divide by one less than each. Red
    // runs from 0 to 255 across and green from 0 to 255 down, while blue steps by 7 and 13 and
    // wraps at 256, so that neighbouring pixels differ in all sorts of ways.
    RgbPicture p;
    p.width = width;
    p.height = height;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            p.rgb.insert(p.rgb.end(), {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                       static_cast<std::uint8_t>(y * 255 / (height - 1)),
                                       static_cast<std::uint8_t>((x * 7 + y * 13) % 256)});
    return p;
}

Bytes Bmp24(const RgbPicture& p)
{
    // The negative height stores the rows from the top, in the same order as the picture, so the
    // converter sees the pixels in the order the model does.
    BmpFile file(static_cast<std::int32_t>(p.width), -static_cast<std::int32_t>(p.height), 24);
    std::vector<std::vector<std::uint32_t>> rows(p.height);
    // The picture holds three bytes a pixel, red first, so pixel k starts at 3 * k and belongs to
    // row k / width.
    for (std::size_t k = 0; k < std::size_t {p.width} * p.height; ++k)
        rows[k / p.width].push_back((std::uint32_t {p.rgb[3 * k]} << 16) | (std::uint32_t {p.rgb[3 * k + 1]} << 8) |
                                    p.rgb[3 * k + 2]);
    file.pixelData = PackRows(24, rows);
    return file.Build();
}

// Checks two sides of --levels: with --dither the codes must equal those of the model given the
// same levels, and without it the option must leave the output as it was.
TEST(Levels, DitheringAimsAtTheLevelsGivenAndThePlainCodesStay)
{
    const RgbPicture p = Gradient(37, 21);
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "g.bmp", Bmp24(p)));
    struct Case {
        const char* option;
        ModelLevels levels;
    };
    // Each option's text and its ModelLevels must hold the same numbers: eight for red, eight for
    // green and four for blue. The text is what the converter reads, the levels are what the model
    // works with.
    const Case cases[] = {
        // The Next's blue, 3-bit 0, 3, 5, 7.
        {"--levels=R:0,36,73,109,146,182,219,255/G:0,36,73,109,146,182,219,255/B:0,109,182,255",
         {{0, 36, 73, 109, 146, 182, 219, 255}, {0, 36, 73, 109, 146, 182, 219, 255}, {0, 109, 182, 255}}},
        // A dark panel, and lower-case channel names.
        {"--levels=r:0,10,20,40,80,120,160,200/g:5,15,25,35,45,55,65,75/b:1,2,3,4",
         {{0, 10, 20, 40, 80, 120, 160, 200}, {5, 15, 25, 35, 45, 55, 65, 75}, {1, 2, 3, 4}}},
        // The default levels spelled out: the same codes as without them.
        {"--levels=R:0,36,73,109,146,182,219,255/G:0,36,73,109,146,182,219,255/B:0,85,170,255", ModelLevels {}},
    };
    // Made once without --levels, as the reference for the undithered run of every case.
    const Converted plain = RunConversion(kExe, dir.path(), "g.bmp", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const Converted dithered = RunConversion(kExe, dir.path(), "g.bmp", {"--dither", c.option});
        ASSERT_EQ(dithered.run.status, 0) << dithered.run.err;
        // The sides share no output: the codes on the left are read back from the header the
        // program wrote, those on the right are computed here from the picture.
        EXPECT_EQ(CodesOf(dithered.header), ModelCodes(p, c.levels));
        const Converted undithered = RunConversion(kExe, dir.path(), "g.bmp", {c.option});
        EXPECT_EQ(undithered.header, plain.header) << "the plain codes do not depend on the levels";
    }
}

// The see-through pixel tells whether a preset sets a key: with next it becomes 0xE3, while the
// presets without a key leave it black, 0x00. The pairs of options show that the later one wins,
// whether it is the preset or the single setting.
TEST(Machine, EachPresetSetsItsLayoutLevelsAndKeyAndLaterOptionsOverrideIt)
{
    // Red (255, 0, 0), a blue of 100 and a see-through pixel.
    BmpFile file(3, -1, 32);
    // Alpha is the top byte, so the third pixel is fully transparent black. Red 7 lands at 7 << 5
    // = 0xE0, 7 << 2 = 0x1C or 0x07 by layout, and blue 1 at 0x01 or 1 << 6 = 0x40.
    file.pixelData = PackRows(32, {{0xFFFF0000, 0xFF000064, 0x00000000}});
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", file.Build()));
    struct Case {
        std::vector<std::string> options;
        std::vector<std::uint8_t> bytes;
    };
    // Plain codes: red 0xE0, blue 100 -> code 1, black 0x00 in RRRGGGBB.
    const Case cases[] = {
        {{"--machine=rgb332"}, {0xE0, 0x01, 0x00}},
        {{"--machine=next"}, {0xE0, 0x01, 0xE3}},  // see-through takes 0xE3
        {{"--machine=next", "--transparent=0"}, {0xE0, 0x01, 0x00}},
        {{"--machine=msx2"}, {0x1C, 0x01, 0x00}},  // GGGRRRBB: red in bits 4-2
        {{"--machine=uzebox"}, {0x07, 0x40, 0x00}},  // BBGGGRRR: red in 2-0, blue in 7-6
        {{"--machine=uzebox", "--layout=RRRGGGBB"}, {0xE0, 0x01, 0x00}},
        {{"--layout=RRRGGGBB", "--machine=uzebox"}, {0x07, 0x40, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front() + (c.options.size() > 1 ? " " + c.options[1] : ""));
        const Converted out = RunConversion(kExe, dir.path(), "in.bmp", c.options);
        ASSERT_EQ(out.run.status, 0) << out.run.err;
        EXPECT_EQ(CodesOf(out.header), c.bytes);
    }
}

// The preview's pixel (x, y from the top) of a 24-bit BMP one row high.
Rgba Shown(const std::string& bmp, int x)
{
    // The pixels start after 14 bytes of file header and 40 of info header, and each is stored
    // blue, green, red. With one row there is no row padding to reckon with. at() throws on a file
    // that is too short, instead of reading past its end.
    const std::size_t at = 54 + static_cast<std::size_t>(x) * 3;
    return Rgba {static_cast<std::uint8_t>(bmp.at(at + 2)), static_cast<std::uint8_t>(bmp.at(at + 1)),
                 static_cast<std::uint8_t>(bmp.at(at)), 0};
}

TEST(Machine, ThePreviewShowsEachPresetsColours)
{
    // The codes 0xFF, 0x01, 0x02 in each layout; shown as the machine's
    // levels say.
    const std::string header = "const unsigned char img[] = {\n  0x8, 0x1, 0x4,\n  0xff, 0x01, 0x02, 0x1c,\n};\n";
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.h", Bytes(header.begin(), header.end())));
    struct Case {
        std::vector<std::string> options;
        Rgba shown[4];
    };
    // The same four bytes mean different colours by layout. The last, 0x1C, is 000 111 00, full
    // green, in RRRGGGBB; in GGGRRRBB its middle three bits are red, so msx2 shows full red; in
    // BBGGGRRR it is green 3 and red 4, which uzebox shows as (146, 109, 0). For next the key is
    // set to 0xFF, and that byte is shown as the grey 0xCC instead of white. The last case keeps
    // the preset's layout but replaces its levels.
    const Case cases[] = {
        {{}, {{255, 255, 255, 0}, {0, 0, 85, 0}, {0, 0, 170, 0}, {0, 255, 0, 0}}},
        {{"--machine=next", "--transparent=0xFF"},
         {{0xCC, 0xCC, 0xCC, 0}, {0, 0, 109, 0}, {0, 0, 182, 0}, {0, 255, 0, 0}}},
        {{"--machine=msx2"}, {{255, 255, 255, 0}, {0, 0, 73, 0}, {0, 0, 146, 0}, {255, 0, 0, 0}}},
        {{"--machine=uzebox"}, {{255, 255, 255, 0}, {36, 0, 0, 0}, {73, 0, 0, 0}, {146, 109, 0, 0}}},
        {{"--machine=uzebox", "--levels=R:0,1,2,3,4,5,6,7/G:0,1,2,3,4,5,6,7/B:0,1,2,3"},
         {{7, 7, 3, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {4, 3, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options.front());
        std::vector<std::string> args = c.options;
        // The file names go after the options, as the program takes them.
        args.insert(args.end(), {"in.h", "out.bmp"});
        const RunResult r = RunProgram(BMP332_PREVIEW_EXE, args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bmp = ReadFile(dir / "out.bmp");
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Shown(bmp, x), c.shown[x]) << x;
    }
}

// Converts the same picture as text and as raw bytes under each pair of options, then compares the
// raw file with the bytes read out of the text.
TEST(Raw, TheBytesAloneAreThePlainHeadersBytes)
{
    TempDir dir;
    const RgbPicture p = Gradient(300, 2);  // a width past 255: its low 8 bits
    ASSERT_TRUE(WriteFile(dir / "g.bmp", Bmp24(p)));
    for (const bool prologue : {true, false}) {
        for (const bool dither : {false, true}) {
            SCOPED_TRACE(std::string(prologue ? "prologue" : "no prologue") + (dither ? ", dithered" : ""));
            std::vector<std::string> options;
            if (!prologue)
                options.push_back("--no-prologue");
            if (dither)
                options.push_back("--dither");
            const Converted text = RunConversion(kExe, dir.path(), "g.bmp", options);
            options.push_back("--raw");
            const Converted raw = RunConversion(kExe, dir.path(), "g.bmp", options);
            ASSERT_EQ(raw.run.status, 0) << raw.run.err;
            std::vector<std::uint8_t> expected;
            // The prologue is the bits per pixel, the height and the width, in that order. The
            // width 300 is 256 + 44, so its byte is 44.
            if (prologue)
                expected = {8, 2, 300 & 0xFF};
            // Without a prologue the text has no first line to skip, so the part after the opening
            // brace gets a comma and a line break in front, in place of the end of that line, and
            // CodesOf can read it as usual.
            const std::vector<std::uint8_t> codes =
                prologue ? CodesOf(text.header) : CodesOf(",\n" + text.header.substr(text.header.find("{\n") + 2));
            expected.insert(expected.end(), codes.begin(), codes.end());
            EXPECT_EQ(std::vector<std::uint8_t>(raw.header.begin(), raw.header.end()), expected);
            // The warning belongs to the prologue alone: without one no byte has to hold the
            // width, and standard error must stay empty.
            EXPECT_EQ(raw.run.err, prologue ? "bmp332: warning: g.bmp: width 300 and height 2 do not both fit the "
                                              "prologue's bytes (at most 255); the raw prologue holds their low 8 "
                                              "bits\n"
                                            : "");
        }
    }
    // With a declaration beside it, for C code that uses the sizes of a
    // picture an assembler includes.
    const RunResult pair = RunProgram(kExe, {"--raw", "--declaration=g.h", "g.bmp", "g.bin", "img"}, dir.path());
    ASSERT_EQ(pair.status, 0) << pair.err;
    // Three prologue bytes and 300 x 2 pixels; the size in the declaration below counts the
    // prologue too.
    EXPECT_EQ(ReadFile(dir / "g.bin").size(), 3u + 600u);
    EXPECT_NE(ReadFile(dir / "g.h").find("#define IMG_SIZE 603\n"), std::string::npos);
}

TEST(TargetPixels, ABadValueIsRefusedWithOneLineAndNoFile)
{
    // Option and start of its message. ExpectRefusedValue compares just the beginning, so a case
    // need not spell out the whole line. The bad levels are, in order: seven reds instead of
    // eight, a blue equal to the one before it, a level above 255, green ahead of red, and no blue
    // at all.
    const char* const cases[][2] = {
        {"--layout=RGB", "invalid --layout value 'RGB': it must be one of RRRGGGBB, RRRBBGGG, GGGRRRBB, GGGBBRRR, "
                         "BBRRRGGG, BBGGGRRR"},
        {"--layout=RRRGGGBBB", "invalid --layout value 'RRRGGGBBB'"},
        {"--levels=R:0,1,2,3,4,5,6/G:0,1,2,3,4,5,6,7/B:0,1,2,3", "invalid --levels value"},
        {"--levels=R:0,1,2,3,4,5,6,7/G:0,1,2,3,4,5,6,7/B:0,1,2,2", "invalid --levels value"},
        {"--levels=R:0,1,2,3,4,5,6,256/G:0,1,2,3,4,5,6,7/B:0,1,2,3", "invalid --levels value"},
        {"--levels=G:0,1,2,3,4,5,6,7/R:0,1,2,3,4,5,6,7/B:0,1,2,3", "invalid --levels value"},
        {"--levels=R:0,1,2,3,4,5,6,7/G:0,1,2,3,4,5,6,7", "invalid --levels value"},
        {"--machine=c64", "invalid --machine value 'c64': it must be one of next, msx2, uzebox, rgb332"},
        {"--qualifier=", "invalid --qualifier: it is empty"},
        {"--definition-attribute=", "invalid --definition-attribute: it is empty"},
    };
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", EveryCode()));
    for (const auto& c : cases)
        ExpectRefusedValue(kExe, dir, c[0], std::string("bmp332: ") + c[1]);
    // Here each option is valid by itself and the pair is refused, so no single value is named and
    // the whole message is compared.
    const RunResult form =
        RunProgram(kExe, {"--raw", "--declaration=d.h", "--form=list", "in.bmp", "o", "img"}, dir.path());
    EXPECT_EQ(form.status, 2);
    EXPECT_EQ(form.err, "bmp332: --form shapes the definition's text, and --raw writes the bytes alone\n");
}

}  // namespace

namespace {

// The elements of each array a header defines, in order: "= {" ... "};".
std::vector<std::vector<std::uint8_t>> ArraysOf(const std::string& text)
{
    std::vector<std::vector<std::uint8_t>> arrays;
    std::size_t at = 0;
    // Each turn starts at an opening brace and goes on from the end of that array. Text without
    // another "= {" ends the loop, so a header with no array gives an empty result.
    while ((at = text.find("= {", at)) != std::string::npos) {
        const std::size_t end = text.find("};", at);
        std::vector<std::uint8_t> bytes;
        // Reads up to two digits after 0x. A value of one digit, such as the 0x8 of a prologue, is
        // cut out as "8," and stoul stops at the comma. When no 0x is left, find returns npos,
        // which is not below end, and the loop stops.
        for (std::size_t x = text.find("0x", at); x < end; x = text.find("0x", x + 2))
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(x + 2, 2), nullptr, 16)));
        arrays.push_back(bytes);
        at = end;
    }
    return arrays;
}

// The unsplit raw file is the reference. Each case must give its bytes back twice, from the arrays
// of a header and from the numbered raw files, and both must be cut at the same places.
TEST(Split, PiecesPutTogetherAreTheWholeEachWithinItsBound)
{
    // 37 x 21: rows of 37 bytes, 777 pixels, 780 bytes with the prologue.
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "g.bmp", Bmp24(Gradient(37, 21))));
    const Converted whole = RunConversion(kExe, dir.path(), "g.bmp", {"--raw"});
    const std::vector<std::uint8_t> all(whole.header.begin(), whole.header.end());
    ASSERT_EQ(all.size(), 780u);
    struct Case {
        unsigned bytes;
        bool rows;
        std::size_t pieces;
    };
    // Without whole rows the count is the size divided by the bound, rounded up: 780 bytes at 100
    // are seven full pieces and one of 80.
    const Case cases[] = {
        {100, false, 8},
        {100, true, 11},  // 3 + 2 rows = 77, then 2 rows a piece: 1 + 10
        {37, true, 22},
        {780, false, 1},  // the prologue alone, then a row a piece;  {5000, true, 1}, {1, false, 780}, {779, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.rows ? " rows" : ""));
        std::vector<std::string> options = {"--split=" + std::to_string(c.bytes)};
        if (c.rows)
            options.push_back("--split-rows");
        // The plain header's arrays.
        const Converted text = RunConversion(kExe, dir.path(), "g.bmp", options);
        ASSERT_EQ(text.run.status, 0) << text.run.err;
        const auto arrays = ArraysOf(text.header);
        // An assertion that stops the test, since the loop over the files below uses the case's
        // count as an index into arrays.
        ASSERT_EQ(arrays.size(), c.pieces);
        std::vector<std::uint8_t> joined;
        std::size_t offset = 0;
        for (std::size_t k = 0; k < arrays.size(); ++k) {
            // The bound is a limit, not a size to reach: a last piece, or one that ends with a
            // row, may be shorter.
            EXPECT_LE(arrays[k].size(), c.bytes);
            EXPECT_NE(text.header.find("const unsigned char img_" + std::to_string(k) + "[] = {"), std::string::npos);
            offset += arrays[k].size();
            // Whole rows: every piece ends after the prologue and a row.
            if (c.rows) {
                // The prologue counts as part of the first piece, so its 3 bytes are taken off
                // before the division. At a bound of 100 the first piece ends at 77, and 74 is two
                // rows of 37.
                EXPECT_EQ((offset - 3) % 37, 0u) << k;
            }
            joined.insert(joined.end(), arrays[k].begin(), arrays[k].end());
        }
        EXPECT_EQ(joined, all);
        // The files of the bytes alone, and the sizes the declaration states.
        options.insert(options.end(), {"--raw", "--declaration=img.h"});
        // The file names are added to a copy of the options inside the call, so the options come
        // first and the names last.
        const RunResult raw = RunProgram(
            kExe,
            [&] {
                std::vector<std::string> args = options;
                args.insert(args.end(), {"g.bmp", "g.bin", "img"});
                return args;
            }(),
            dir.path());
        ASSERT_EQ(raw.status, 0) << raw.err;
        const std::string declaration = ReadFile(dir / "img.h");
        EXPECT_NE(declaration.find("#define IMG_PARTS " + std::to_string(c.pieces) + "\n"), std::string::npos);
        std::string files;
        for (std::size_t k = 0; k < c.pieces; ++k) {
            // In raw form each piece is a file of its own, the output name with a dot and the
            // piece's number from 0.
            const std::string piece = ReadFile(dir / ("g.bin." + std::to_string(k)));
            EXPECT_EQ(piece.size(), arrays[k].size());
            EXPECT_NE(
                declaration.find("#define IMG_" + std::to_string(k) + "_SIZE " + std::to_string(piece.size()) + "\n"),
                std::string::npos);
            EXPECT_NE(declaration.find("extern const unsigned char img_" + std::to_string(k) + "[IMG_" +
                                       std::to_string(k) + "_SIZE];"),
                      std::string::npos);
            files += piece;
            // The cases share one directory, so the pieces are removed: those left by a case with
            // many would make the check for one piece too many fail in a case with fewer.
            std::remove((dir / ("g.bin." + std::to_string(k))).c_str());
        }
        EXPECT_EQ(files, whole.header);
        EXPECT_FALSE(fs::exists(dir / ("g.bin." + std::to_string(c.pieces))));
    }
}

// Compiles what the converter wrote and runs it, so the proof is the bytes the C compiler sees and
// not the look of the text.
TEST(Split, EveryFormOfTheDefinitionCompilesToThePieces)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "g.bmp", Bmp24(Gradient(37, 21))));
    const Converted whole = RunConversion(kExe, dir.path(), "g.bmp", {"--raw"});
    // A Next screen's way: no prologue, banks of whole rows.
    const std::string main =
        "#include <stdio.h>\n#include \"img.h\"\nint main(void)\n{\n"
        "    const unsigned char* parts[] = {img_0, img_1, img_2, img_3};\n"
        "    const unsigned sizes[] = {IMG_0_SIZE, IMG_1_SIZE, IMG_2_SIZE, IMG_3_SIZE};\n"
        "    for (int k = 0; k < IMG_PARTS; ++k)\n        for (unsigned i = 0; i < sizes[k]; ++i)\n"
        "            putchar(parts[k][i]);\n    return 0;\n}\n";
    // The program prints every piece in order. It names four arrays because 222 bytes hold 6 rows
    // of 37: the 21 rows make pieces of 6, 6, 6 and 3.
    ASSERT_TRUE(WriteFile(dir / "main.c", Bytes(main.begin(), main.end())));
    for (const char* form : {"--form=strings", "--form=list", "--form=auto"}) {
        SCOPED_TRACE(form);
        const RunResult run = RunProgram(kExe,
                                         {"-q", "--no-prologue", "--split=222", "--split-rows", "--declaration=img.h",
                                          form, "g.bmp", "img.c", "img"},
                                         dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        // The compiler's messages are sent to standard output, so a failure below can show them.
        // With -Werror a warning fails the build too, for instance one about a literal that does
        // not fit its array.
        const RunResult build = RunProgram(
            "/bin/sh", {"-c", "'" BMP332_C_COMPILER "' -Wall -Wextra -Werror main.c img.c -o show 2>&1 && ./show"},
            dir.path());
        ASSERT_EQ(build.status, 0) << build.out;
        // The reference was made with the prologue and the pieces without it, so its first 3 bytes
        // are left out.
        EXPECT_EQ(build.out, whole.header.substr(3));
    }
}

TEST(Split, ANextScreenIsThreeBanksOf16KiB)
{
    // 256 x 192 without the prologue: 48 KiB, three banks a Z80 program
    // pages in one by one; whole rows as well.
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "screen.bmp", Bmp24(Gradient(256, 192))));
    // The option under test fills one place in the arguments. In the first turn it just repeats
    // --split with the same value; in the second it asks for whole rows, which must change
    // nothing, as 16384 bytes are exactly 64 rows of 256.
    for (const char* rows : {"--split=16384", "--split-rows"}) {
        SCOPED_TRACE(rows);
        const RunResult r = RunProgram(kExe,
                                       {"-q", "--machine=next", "--no-prologue", "--split=16384", rows, "--raw",
                                        "--declaration=screen.h", "screen.bmp", "screen.bin", "screen"},
                                       dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string declaration = ReadFile(dir / "screen.h");
        EXPECT_NE(declaration.find("#define SCREEN_PARTS 3\n"), std::string::npos) << declaration;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(ReadFile(dir / ("screen.bin." + std::to_string(k))).size(), 16384u) << k;
            EXPECT_NE(declaration.find("#define SCREEN_" + std::to_string(k) + "_SIZE 16384\n"), std::string::npos);
        }
        // 256 * 192 is 49152, exactly 3 * 16384, so an empty fourth piece would be wrong.
        EXPECT_FALSE(fs::exists(dir / "screen.bin.3"));
    }
}

// Tells two kinds of refusal apart: a row that does not fit shows only once the picture's width is
// known and ends with status 1, while options that are wrong in themselves end with status 2.
// Neither may leave a file behind.
TEST(Split, ARowLongerThanAPieceIsRefused)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Bmp24(Gradient(37, 21))));
    const RunResult r = RunProgram(kExe, {"--split=36", "--split-rows", "in.bmp", "out.h", "img"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmp332: in.bmp: a row of 37 bytes does not fit a piece of 36 bytes, and --split-rows keeps "
                     "rows whole\n");
    EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
    // A size of zero, a size that is no number, whole rows without a size, and raw pieces with "-"
    // in place of an output file name.
    for (const auto& refused : std::vector<std::vector<std::string>> {{"--split=0", "in.bmp", "out.h", "img"},
                                                                      {"--split=x", "in.bmp", "out.h", "img"},
                                                                      {"--split-rows", "in.bmp", "out.h", "img"},
                                                                      {"--split=10", "--raw", "in.bmp", "-", "img"}}) {
        const RunResult bad = RunProgram(kExe, refused, dir.path());
        EXPECT_EQ(bad.status, 2) << refused[0];
        // The first line break must be the last character, so the message is one line and not
        // empty.
        EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << bad.err;
        EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
    }
}

}  // namespace
