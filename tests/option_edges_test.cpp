// The edges of the placement options and of the preview's reading, through
// the built programs: the largest alignment, names that cannot stand in an
// #include, an array without elements either way, the prologue's warning
// where there is no prologue, a long option's value as the last argument,
// and the preview's reading of hex escapes and of attributes that hold '='.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_image.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kExe = BMP332_EXE;
const std::string kPreview = BMP332_PREVIEW_EXE;

// A picture of one colour. A negative height, the BMP way to say top row first, still makes as
// many rows as its absolute value; the width must not be negative.
Bytes Picture(std::int32_t width, std::int32_t height)
{
    BmpFile f(width, height, 24);
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(height < 0 ? -height : height));
    for (auto& row : rows)
        row.assign(static_cast<std::size_t>(width), 0xFF8000);
    f.pixelData = PackRows(24, rows);
    return f.Build();
}

TEST(OptionEdges, EveryAlignmentTheHelpNamesIsTakenAndNoOther)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Picture(2, 1)));
    for (const char* align : {"1", "2", "16", "2048", "4096"}) {
        SCOPED_TRACE(align);
        const RunResult r =
            RunProgram(kExe, {"-q", std::string("--align=") + align, "in.bmp", "out.h", "img"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        if (std::string(align) != "1") {
            // The closing parenthesis belongs to the search: without it 2 would also match
            // _Alignas(2048).
            EXPECT_NE(ReadFile(dir / "out.h").find(std::string("_Alignas(") + align + ")"), std::string::npos);
        }
    }
    // Just past the limit, the next power of two, and zero. Status 2 is a refused command line; a
    // refused picture gives 1.
    for (const char* align : {"4097", "8192", "0"}) {
        const RunResult r = RunProgram(kExe, {std::string("--align=") + align, "in.bmp", "x.h", "img"}, dir.path());
        EXPECT_EQ(r.status, 2) << align;
    }
}

TEST(OptionEdges, ANameThatCannotStandInAnIncludeIsRefused)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Picture(2, 1)));
    // The accepted case writes a//b.h, so its folder must exist.
    ASSERT_TRUE(fs::create_directory(dir / "a"));
    // A null message means that the options are accepted.
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    // The accepted case has to stay last: it writes out.c, and each refused case checks that out.c
    // does not exist.
    const Case cases[] = {
        {{"--include=a\"b.h"}, "bmp332: invalid --include: 'a\"b.h' cannot stand in an #include line\n"},
        {{"--include=a<b.h"}, "bmp332: invalid --include: 'a<b.h' cannot stand in an #include line\n"},
        {{"--declaration=a/*b.h"}, "bmp332: --declaration=a/*b.h cannot stand in the definition's #include \"...\"\n"},
        {{"--declaration=a//b.h"}, nullptr},  // the path a/b.h: a doubled separator is not a comment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.bmp", "out.c", "img"});
        const RunResult r = RunProgram(kExe, args, dir.path());
        if (c.message == nullptr) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(fs::exists(dir / "out.c"));
    }
}

TEST(OptionEdges, NoPrologueRefusesAnEmptyArrayWhicheverSizeIsZero)
{
    for (const auto& size : std::vector<std::pair<std::int32_t, std::int32_t>> {{0, 3}, {3, 0}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        // A new folder for each size, since the listing below must hold the input alone.
        TempDir dir;
        ASSERT_TRUE(WriteFile(dir / "in.bmp", BmpFile(size.first, size.second, 24).Build()));
        const RunResult r = RunProgram(kExe, {"--no-prologue", "in.bmp", "out.h", "img"}, dir.path());
        // The command line is valid and the picture is what cannot be converted, hence 1 and not
        // 2.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("with --no-prologue the array would be empty"), std::string::npos) << r.err;
        // Checked before the second run, which writes out.h into the same folder.
        EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
        // With the prologue the same picture converts.
        EXPECT_EQ(RunProgram(kExe, {"-q", "in.bmp", "out.h", "img"}, dir.path()).status, 0);
    }
}

TEST(OptionEdges, ThePrologueWarningIsSaidOnlyWhereThereIsAPrologue)
{
    TempDir dir;
    // 300 is more than the 255 that one prologue byte can hold. The warning is expected in spite
    // of -q.
    ASSERT_TRUE(WriteFile(dir / "wide.bmp", Picture(300, 1)));
    const RunResult with = RunProgram(kExe, {"-q", "wide.bmp", "out.h", "img"}, dir.path());
    EXPECT_NE(with.err.find("do not both fit the prologue"), std::string::npos) << with.err;
    // The first element spells out its type because a bare braced list gives the loop nothing to
    // deduce one from.
    for (const std::vector<std::string>& options :
         {std::vector<std::string> {"--no-prologue"}, {"--no-prologue", "--raw"}, {"--no-prologue", "--strict"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-q", "wide.bmp", "out.h", "img"});
        const RunResult r = RunProgram(kExe, args, dir.path());
        EXPECT_EQ(r.status, 0) << options.back() << r.err;
        EXPECT_EQ(r.err, "") << options.back();
    }
}

TEST(OptionEdges, ALongOptionsValueMayBeTheLastArgument)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Picture(2, 1)));
    // The option follows the file and array names, with its value as a separate argument and
    // nothing after it.
    const RunResult r = RunProgram(kExe, {"-q", "in.bmp", "out.h", "img", "--align", "4"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "out.h").find("_Alignas(4)"), std::string::npos);
    // Without its value it is refused.
    const RunResult missing = RunProgram(kExe, {"in.bmp", "out.h", "img", "--align"}, dir.path());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("'--align' requires an argument"), std::string::npos) << missing.err;
}

// The preview's first pixel of a header that holds `text`.
Rgba FirstPixel(const std::string& text)
{
    TempDir dir;
    WriteFile(dir / "in.h", Bytes(text.begin(), text.end()));
    const RunResult r = RunProgram(kPreview, {"in.h", "out.bmp"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bmp = ReadFile(dir / "out.bmp");
    // The headers take 54 bytes and the first pixel 3, so anything shorter holds no pixel.
    if (bmp.size() < 57)
        return Rgba {};
    // BMP stores blue, green, red, so the indexes run backwards: 56 is red. The casts are
    // required, as char to uint8_t narrows inside braces.
    return Rgba {static_cast<std::uint8_t>(bmp[56]), static_cast<std::uint8_t>(bmp[55]),
                 static_cast<std::uint8_t>(bmp[54]), 0};
}

TEST(OptionEdges, ThePreviewReadsHexEscapesAndAttributesThatHoldEquals)
{
    // \xab is 0xAB (red 5, green 2, blue 3); \xCD is 0xCD; as the compiler reads them.
    struct Case {
        const char* rule;
        std::string text;
        Rgba shown;
    };
    // Each text is a 1 by 1 picture of 8 bits. Red and green have 3 bits and blue 2, scaled to 255
    // and rounded: 0xAB gives 5 * 255 / 7 = 182, 2 * 255 / 7 = 73 and 3 * 255 / 3 = 255; 0xCD is
    // 6, 3, 1 and gives 219, 109, 85. In the last two cases the values start after the = that
    // follows the attribute, not the one inside it.
    const Case cases[] = {
        {"lower-case hex", "const unsigned char img[] =\n  \"\\x08\\x01\\x01\\xab\";\n", {182, 73, 255, 0}},
        {"upper-case hex", "const unsigned char img[] =\n  \"\\x08\\x01\\x01\\xCD\";\n", {219, 109, 85, 0}},
        {"an attribute with = in parentheses",
         "#define MY_PLACE(x)\nconst unsigned char img[] MY_PLACE(bank=1) = {\n  0x8, 0x1, 0x1,\n  0xe0,\n};\n",
         {255, 0, 0, 0}},
        {"an attribute with a quoted =",
         "const unsigned char img[] __attribute__((section(\"a=b\"))) = {\n  0x8, 0x1, 0x1,\n  0x1c,\n};\n",
         {0, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(FirstPixel(c.text), c.shown);
    }
}

}  // namespace
