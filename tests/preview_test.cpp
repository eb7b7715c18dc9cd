// bmp332-preview: a header shown as an RGB 3-3-2 display shows it.
#include <gtest/gtest.h>

#include <filesystem>

#include "bitmap/bitmap.h"
#include "bitmap/endian.h"
#include "bmp_builder.h"
#include "preview/preview.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Both paths come from macros that the build must define. The tests run kExe to turn a picture
// into a header and kPreview to turn a header back into a picture, and judge both by exit status,
// messages and the files they leave.
const std::string kExe = BMP332_EXE;
const std::string kPreview = BMP332_PREVIEW_EXE;

// A 24-bit picture whose colours step by `across` a column and `down` a row.
Bytes Ramps(std::uint32_t width, std::uint32_t height, std::uint32_t across, std::uint32_t down)
{
    // The colour is one 24-bit sum, masked as a whole, so a carry out of blue reaches green. With
    // across 0x10203 and down 0x405060, row 1 column 2 is 0x405060 + 0x20406 = 0x425466.
    std::vector<std::vector<std::uint32_t>> rows(height);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c)
            rows[r].push_back((c * across + r * down) & 0xFFFFFF);
    // A positive height means, in a BMP, that the first packed row is the bottom row of the
    // picture.
    BmpFile f(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 24);
    f.pixelData = PackRows(24, rows);
    return f.Build();
}

TEST(Preview, ChannelsAreExpandedByRepeatingTheirBits)
{
    // Red and green have three bits and blue two, each repeated from the top until a byte is full.
    // 0x48 is 010 010 00: red 010 gives 01001001 = 0x49, green the same, blue 0. 0x01 has blue 01,
    // which gives 01010101 = 0x55.
    struct Case {
        std::uint8_t v;
        std::uint8_t r, g, b;
    } cases[] = {
        {0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xE0, 0xFF, 0x00, 0x00},
        {0x1C, 0x00, 0xFF, 0x00}, {0x03, 0x00, 0x00, 0xFF}, {0x20, 0x24, 0x00, 0x00},
        {0x48, 0x49, 0x49, 0x00}, {0x01, 0x00, 0x00, 0x55}, {0x02, 0x00, 0x00, 0xAA},
    };
    for (const Case& c : cases) {
        std::uint8_t rgb[3];
        ExpandRgb332(c.v, rgb);
        // The cast prints the value as a number; a uint8_t streamed as it is would come out as a
        // character.
        EXPECT_EQ(rgb[0], c.r) << int(c.v);
        EXPECT_EQ(rgb[1], c.g) << int(c.v);
        EXPECT_EQ(rgb[2], c.b) << int(c.v);
    }
}

// Goes from header to picture to header and compares the two headers byte for byte. They match if
// each expanded colour is reduced to the 3-3-2 byte it came from and if the sizes and the row
// order survive both programs.
TEST(Preview, ConvertingThePreviewAgainGivesTheSameHeader)
{
    TempDir dir;
    // 300 x 3: wider than a prologue byte, and an odd row length.
    const std::uint32_t width = 300, height = 3;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Ramps(width, height, 0x10203u, 0x405060u)));

    ASSERT_EQ(RunProgram(kExe, {"in.bmp", "a.h", "img"}, dir.path()).status, 0);
    const RunResult p = RunProgram(kPreview, {"a.h", "preview.bmp"}, dir.path());
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, "");
    // The array is called img in both conversions, since another name would make the headers
    // differ whatever the pixels.
    ASSERT_EQ(RunProgram(kExe, {"preview.bmp", "b.h", "img"}, dir.path()).status, 0);
    EXPECT_EQ(ReadFile(dir / "a.h"), ReadFile(dir / "b.h"));

    // Reads the preview back with the bitmap class, so that its size and depth are checked
    // directly and not just through a matching header.
    CBitmap preview(dir / "preview.bmp");
    ASSERT_FALSE(preview.error);
    EXPECT_EQ(preview.Width(), width);
    EXPECT_EQ(preview.Height(), height);
    EXPECT_EQ(preview.biBitCount(), 24);
}

// Each variant writes the array to src/img.c and its sizes to inc/img.h, then goes through the
// preview and a plain conversion. The result has to equal the header made straight from the
// picture, so neither the form of the array nor a missing prologue may change a pixel.
TEST(Preview, ADefinitionInEachFormIsReadWithTheSizesOfItsDeclaration)
{
    TempDir dir;
    // 300 x 2: a width the prologue's byte cannot hold.
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Ramps(300, 2, 0x30507u, 0x908070u)));
    ASSERT_EQ(RunProgram(kExe, {"-q", "in.bmp", "plain.h", "img"}, dir.path()).status, 0);
    fs::create_directories(dir / "inc");
    fs::create_directories(dir / "src");
    // --dither has to stay the last option of its variant, because the choice of the expected
    // header below looks at options.back(). The section name .a=b puts an equals sign inside a
    // string before the = that starts the array.
    const std::vector<std::vector<std::string>> variants = {
        {"--form=list"},
        {"--form=strings"},
        {"--form=auto"},
        {"--form=strings", "--no-prologue"},
        {"--form=list", "--no-prologue", "--align=4", "--attribute=__attribute__((section(\".a=b\")))"},
        {"--form=auto", "--dither"},
    };
    for (const std::vector<std::string>& options : variants) {
        std::string name;
        for (const std::string& o : options)
            name += o + " ";
        SCOPED_TRACE(name);
        std::vector<std::string> args = options;
        // The paths are relative to the temporary folder, so the definition in src has to reach
        // its declaration as ../inc/img.h.
        args.insert(args.end(), {"-q", "--declaration=inc/img.h", "in.bmp", "src/img.c", "img"});
        ASSERT_EQ(RunProgram(kExe, args, dir.path()).status, 0);
        const RunResult p = RunProgram(kPreview, {"src/img.c", "preview.bmp"}, dir.path());
        ASSERT_EQ(p.status, 0) << p.err;
        // The same pixels as the plain header's (the dithered ones as the
        // plain dithered header's).
        std::vector<std::string> plain = {"-q", "in.bmp", "expected.h", "img"};
        if (options.back() == "--dither")
            plain.insert(plain.begin(), "--dither");
        ASSERT_EQ(RunProgram(kExe, plain, dir.path()).status, 0);
        // There is no --dither here even for the dithered variant: the preview holds just colours
        // that 3-3-2 can express, so a plain conversion has to give the dithered bytes back.
        ASSERT_EQ(RunProgram(kExe, {"-q", "preview.bmp", "again.h", "img"}, dir.path()).status, 0);
        EXPECT_EQ(ReadFile(dir / "again.h"), ReadFile(dir / "expected.h"));
    }
    // From standard input, the declaration is looked for in the current folder.
    fs::create_directories(dir / "other/deeper");
    // sh takes the first argument after the script as $0, so kPreview is the program run, and exec
    // makes its exit status the one returned. From other/deeper the name ../inc/img.h leads to
    // other/inc, which does not exist.
    const RunResult piped =
        RunProgram("/bin/sh", {"-c", "exec \"$0\" - ../preview.bmp < ../../src/img.c", kPreview}, dir / "other/deeper");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "bmp332-preview: standard input: not a bmp332 header: its sizes are in its declaration "
                         "../inc/img.h, which cannot be read: No such file or directory\n");
    // From src the same relative name leads to the real inc/img.h. The img.c read here is the one
    // the last variant left behind.
    const RunResult beside =
        RunProgram("/bin/sh", {"-c", "exec \"$0\" - ../preview.bmp < img.c", kPreview}, dir / "src");
    EXPECT_EQ(beside.status, 0) << beside.err;
}

TEST(Preview, RowsArePaddedToFourBytesBottomRowFirstAndTheSizesAreTheFiles)
{
    // Widths whose rows of 3-byte pixels need 3, 2, 1 and no padding bytes.
    for (std::uint32_t width : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(width);
        Rgb332Image image;
        image.width = width;
        image.height = 2;
        // The colours alternate by pixel index. With an odd width the two rows start with
        // different colours (width 3: red blue red, then blue red blue), which is what would show
        // swapped rows; with an even width both rows look alike.
        for (std::uint32_t i = 0; i < 2 * width; ++i)
            image.pixels.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 0xE0 : 0x03));  // red, blue
        const std::vector<std::uint8_t> bmp = PreviewBmp(image);
        // Rounds the row up to a multiple of four: width 3 takes 9 bytes and gets (9 + 3) / 4 * 4
        // = 12, width 4 takes 12 and stays at 12. The 54 below is the 14-byte file header plus the
        // 40-byte info header.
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
                // File row 0 is the bottom row and so holds the second half of image.pixels: with
                // width 3, row 0 and column 1 give i = 1 * 3 + 1 = 4, a red pixel.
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
    // Leaves the array open, so that each case adds its own elements and ending. The elements go
    // bits, height, width while the messages say width x height: 0x8, 0x1, 0x2 is announced as 2 x
    // 1.
    const std::string top = "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n";
    // Elements are counted from 1 with the prologue included, so zz after three sizes is element
    // 4, while pixels are counted from 0. A picture of 4294967295 x 0 has no pixels, so its count
    // agrees and the width itself has to be refused. A hex escape takes every hex digit that
    // follows it, which makes \x108 the single value 0x108.
    struct Case {
        const char* rule;
        std::string text;
        const char* reason;
    } cases[] = {
        {"no declaration", "int x = 3;\n", "no \"const unsigned char NAME[] = {\" declaration"},
        {"no closing brace", top + "  0x8, 0x1, 0x1,\n  0x00, ", "no closing brace"},
        {"too few pixels", top + "  0x8, 0x1, 0x2,\n  0x00, \n};", "announces 2 x 1 pixels but the array holds 1"},
        {"too many pixels", top + "  0x8, 0x1, 0x1,\n  0x00, 0x01, \n};",
         "announces 1 x 1 pixels but the array holds 2"},
        {"not 8 bits", top + "  0x10, 0x1, 0x1,\n  0x00, \n};", "16 bits per pixel, not 8"},
        {"not a byte", top + "  0x8, 0x1, 0x1,\n  0x100, \n};", "pixel 0 is 256, not a byte"},
        {"not a number", top + "  0x8, 0x1, 0x1,\n  zz, \n};", "element 4 is not a number"},
        {"no prologue", top + "  0x8, \n};", "no prologue"},
        {"too large for a BMP", top + "  8, 0, 4294967295\n};",
         "a picture of 4294967295 x 0 pixels does not fit a BMP file"},
        {"pixels alone", "/* header format : Pixels, no prologue */\nconst unsigned char img[] = {\n  0x00, \n};",
         "holds no prologue, so nothing gives the picture's size"},
        {"declaration missing",
         "#include \"gone.h\"\nconst unsigned char img[IMG_SIZE] = {\n  0x8, 0x1, 0x1,\n  0x00, \n};",
         "its sizes are in its declaration gone.h, which cannot be read: No such file or directory"},
        {"unended strings", "const unsigned char img[IMG_SIZE] =\n  \"\\010\\001\\001\\000\"\n",
         "the string literals are not ended by ';'"},
        // What a compiler reads: not an array in a comment or under #if 0,
        // no elements without a comma between them, no escape past a byte.
        {"an array in a comment", "/* const unsigned char img[] = {8, 1, 1, 0}; */\nint x;\n",
         "no \"const unsigned char NAME[] = {\" declaration"},
        {"an array under #if 0", "#if 0\nconst unsigned char img[] = {8, 1, 1, 0};\n#endif\n",
         "no \"const unsigned char NAME[] = {\" declaration"},
        {"elements without a comma", top + "  0x8, 0x1, 0x1\n  0x00\n};",
         "elements 3 and 4 have no comma between them"},
        {"an escape past a byte", "const unsigned char img[IMG_SIZE] =\n  \"\\010\\001\\001\\x108\";\n",
         "a hex escape in a string literal is past a byte"},
        {"an #error a compiler stops at", "#error \"convert again\"\n" + top + "  0x8, 0x1, 0x1,\n  0x00, \n};",
         "a compiler stops at its #error \"convert again\""},
        {"an unclosed #if", "#if 1\n" + top + "  0x8, 0x1, 0x1,\n  0x00, \n};", "an #if is not closed by #endif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        ASSERT_TRUE(WriteFile(dir / "in.h", Bytes(c.text.begin(), c.text.end())));
        const RunResult r = RunProgram(kPreview, {"in.h", "out.bmp"}, dir.path());
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 can match at the start alone, so this asks whether the message
        // begins with the prefix.
        EXPECT_EQ(r.err.rfind("bmp332-preview: in.h: not a bmp332 header: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The input must be the one file left: a refused header leaves neither out.bmp nor a
        // temporary file behind.
        EXPECT_EQ(dir.List(), std::vector<std::string> {"in.h"});
    }
}

TEST(Preview, MissingInputAndMissingArguments)
{
    TempDir dir;
    const RunResult missing = RunProgram(kPreview, {"absent.h", "out.bmp"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "bmp332-preview: absent.h: cannot read input: No such file or directory\n");
    fs::create_directory(dir / "folder");
    // The folder is reached once by name and once as standard input. The shell can open a folder
    // for reading, so in the second command the failure comes when the program reads from it.
    for (const char* command : {"exec \"$0\" folder out.bmp", "exec \"$0\" - out.bmp < folder"}) {
        SCOPED_TRACE(command);
        const RunResult folder = RunProgram("/bin/sh", {"-c", command, kPreview}, dir.path());
        EXPECT_EQ(folder.status, 1);
        EXPECT_NE(folder.err.find(": cannot read input: Is a directory\n"), std::string::npos) << folder.err;
    }
    // Removed so that the empty listing at the end can show that none of these runs wrote a file.
    fs::remove(dir / "folder");
    const RunResult usage = RunProgram(kPreview, {"only.h"}, dir.path());
    // Status 2 sets a wrong command line apart from input that cannot be used, which gives 1.
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "Usage: " + kPreview + " <header.h> <out.bmp>\n");
    EXPECT_TRUE(dir.List().empty());
}

}  // namespace

namespace {

// The preview takes what a compiler takes: the array a compiler sees (not
// one in a comment or under #if 0), sizes as C reads its numbers (010 is
// 8), and the same picture from each branch of the automatic form.
TEST(Preview, ReadsWhatACompilerReads)
{
    // With IMG_WIDTH 010 and IMG_HEIGHT 02 the picture has 8 x 2 = 16 pixels, and with the three
    // prologue elements 19, the IMG_SIZE. Taken as decimal, 010 would ask for 20 pixels.
    std::string sixteen;  // 8 x 2 pixels
    for (int k = 0; k < 16; ++k)
        sixteen += "0, ";
    // An empty declaration means that no d.h is written. The decoys and the #else branch have
    // other sizes than the right array, such as 1 x 1 against 3 x 1, so a wrong choice shows in
    // the width.
    struct Case {
        const char* rule;
        std::string header, declaration;
        std::uint32_t width, height;
    } cases[] = {
        {"a decoy in a comment and under #if 0",
         "/* const unsigned char img[] = {8, 9, 9}; */\n#if 0\nconst unsigned char img[] = {8, 7, 7};\n#endif\n"
         "const unsigned char img[] = {8, 1, 2, 0x00, 0xff};\n",
         "", 2, 1},
        {"an #if as C evaluates it",
         "#if !!1 && (2 << 1) == 4 && 3 >= 3 && !(1 != 1) && (5 & 4) && (0 || 1) && 010 == 8 && 0x10 == 16 && "
         "-1 < 0 && (1 ? 2 : 3) == 2 && 'A' == 65 && defined(__GNUC__)\n"
         "const unsigned char img[] = {8, 1, 3, 0, 0, 0};\n#else\nconst unsigned char img[] = {8, 1, 1, 0};\n#endif\n",
         "", 3, 1},
        {"sizes in octal", "#include \"d.h\"\nconst unsigned char img[IMG_SIZE] = {8, 2, 8, " + sixteen + "};\n",
         "#define IMG_WIDTH 010\n#define IMG_HEIGHT 02\n#define IMG_SIZE 19\n", 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        ASSERT_TRUE(WriteFile(dir / "in.h", Bytes(c.header.begin(), c.header.end())));
        if (!c.declaration.empty()) {
            ASSERT_TRUE(WriteFile(dir / "d.h", Bytes(c.declaration.begin(), c.declaration.end())));
        }
        const RunResult r = RunProgram(kPreview, {"in.h", "out.bmp"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bmp = ReadFile(dir / "out.bmp");
        // 26 bytes cover the width at 18 to 21 and the height at 22 to 25. The low byte of each is
        // enough for sizes below 256.
        ASSERT_GE(bmp.size(), 26u);
        EXPECT_EQ(static_cast<std::uint8_t>(bmp[18]), c.width);
        EXPECT_EQ(static_cast<std::uint8_t>(bmp[22]), c.height);
    }
    // The automatic form whose braced list (what C++ reads) was changed:
    // the two branches disagree, and the header is refused.
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Ramps(5, 3, 0x102030, 0x030201)));
    ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=d.h", "in.bmp", "img.c", "img"}, dir.path()).status, 0);
    std::string text = ReadFile(dir / "img.c");
    // The last 0x in the file belongs to the braced list. Changing one digit, say 0x24 to 0xf4,
    // keeps the number of elements, so no count can give the change away and the two branches have
    // to be compared.
    const std::size_t list = text.rfind("0x");
    ASSERT_NE(list, std::string::npos);
    text[list + 2] = text[list + 2] == 'f' ? 'e' : 'f';
    ASSERT_TRUE(WriteFile(dir / "img.c", Bytes(text.begin(), text.end())));
    const RunResult changed = RunProgram(kPreview, {"img.c", "out.bmp"}, dir.path());
    EXPECT_EQ(changed.status, 1);
    EXPECT_NE(changed.err.find("read as C and as C++ it holds different pictures"), std::string::npos) << changed.err;
}

}  // namespace

namespace {

// A header too large for the memory there is ends with one line and
// status 1, as any other failure, not with an uncaught exception.
TEST(Preview, MemoryThatRunsOutIsOneErrorLine)
{
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
    TempDir dir;
    // 2048 x 2048 is 4194304 pixels, or 12 MiB of rows in the preview's BMP alone. The converter
    // runs before the limit is set, so it has the memory it needs to write the header.
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Ramps(2048, 2048, 0x010203, 0x030201)));
    ASSERT_EQ(RunProgram(kExe, {"-q", "in.bmp", "big.h", "img"}, dir.path()).status, 0);
    // The limit is in KiB, about 59 MiB of address space. It is set in the shell and kept through
    // exec, so it binds the preview but not the process of the tests.
    const RunResult r =
        RunProgram("/bin/sh", {"-c", "ulimit -v 60000; exec \"$0\" big.h out.bmp", kPreview}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmp332-preview: big.h: out of memory for the picture\n");
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

}  // namespace
