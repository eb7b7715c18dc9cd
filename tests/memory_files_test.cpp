// The programs on memory files, as the page runs them: the memory back ends
// of the input and output files, and the entry the page's worker calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "bmpwriter/bmp_writer.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "platform/output_file.h"

extern "C" {
void bmp332_put_file(const char* path, const char* bytes, std::size_t size);
// Null when no file has that name; the size comes separately because the bytes may include zeros.
const char* bmp332_file_bytes(const char* path);
std::size_t bmp332_file_size(const char* path);
// The arguments lie back to back, each ended by a zero byte, and count tells how many there are.
int bmp332_run(int program, const char* arguments, int count);
int bmp332_decode(const char* path, const char* out);
const char* bmp332_name_for(const char* fileName);
}

namespace {

// One pixel of red and one of green, 24 bits.
std::string RedAndGreen()
{
    BmpFile file(2, 1, 24);
    file.pixelData = PackRows(24, {{0xFF0000, 0x00FF00}});
    const Bytes bytes = file.Build();
    return std::string(bytes.begin(), bytes.end());
}

int RunProgram(int program, const std::vector<std::string>& args)
{
    // Each argument keeps its own terminating zero: "-q" and "a" become -q, zero, a, zero, with a
    // count of 2. An empty argument still counts, as a lone zero.
    std::string joined;
    for (const std::string& a : args)
        joined += a + '\0';
    return bmp332_run(program, joined.data(), static_cast<int>(args.size()));
}

std::string Held(const std::string& path)
{
    // An absent file reads as "(none)", so a comparison of before and after also notices a file
    // that appears or vanishes.
    const auto file = FindMemoryFile(path);
    return file ? *file : std::string("(none)");
}

// The memory files are shared by the tests, so the store is emptied before and after each one;
// in.bmp is put in after the emptying, which would remove it.
class MemoryFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMemoryFiles();
        const std::string picture = RedAndGreen();
        bmp332_put_file("in.bmp", picture.data(), picture.size());
    }
    void TearDown() override { ClearMemoryFiles(); }
};

TEST_F(MemoryFiles, AConversionReadsAndWritesMemoryFilesOnly)
{
    // Program 0 converts. The three bytes before the pixels are 8 bits, height 1 and width 2.
    ASSERT_EQ(RunProgram(0, {"-q", "in.bmp", "out.h", "pic"}), 0);
    // Red is 111 000 00, green 000 111 00.
    EXPECT_EQ(Held("out.h"), "/* header format : Bits Height Width */\n"
                             "const unsigned char pic[] = {\n"
                             "  0x8, 0x1, 0x2,\n"
                             "  0xe0, 0x1c, \n"
                             "};");
    EXPECT_EQ(std::string(bmp332_file_bytes("out.h"), bmp332_file_size("out.h")), Held("out.h"));
    EXPECT_EQ(bmp332_file_bytes("absent.h"), nullptr);
    std::FILE* onDisk = std::fopen("out.h", "rb");
    EXPECT_EQ(onDisk, nullptr) << "a file was written to the disk";
    if (onDisk != nullptr)
        std::fclose(onDisk);
}

TEST_F(MemoryFiles, AFailedRunLeavesEveryFileAsItWas)
{
    PutMemoryFile("out.c", "old definition");
    PutMemoryFile("out.h", "old declaration");
    PutMemoryFile("bad.bmp", "not a picture");
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"a file that is not a picture", {"-q", "--declaration=out.h", "bad.bmp", "out.c", "pic"}},
        {"a missing input", {"-q", "--declaration=out.h", "absent.bmp", "out.c", "pic"}},
        {"a refused option", {"-q", "--declaration=out.h", "--align=3", "in.bmp", "out.c", "pic"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(RunProgram(0, c.args), 0);
        EXPECT_EQ(Held("out.c"), "old definition");
        EXPECT_EQ(Held("out.h"), "old declaration");
    }
    // And a run that succeeds replaces both.
    ASSERT_EQ(RunProgram(0, {"-q", "--declaration=out.h", "in.bmp", "out.c", "pic"}), 0);
    // 5 is the three prologue bytes plus one byte for each of the 2 pixels.
    EXPECT_NE(Held("out.h").find("#define PIC_SIZE 5"), std::string::npos) << Held("out.h");
    EXPECT_NE(Held("out.c").find("#include \"out.h\""), std::string::npos) << Held("out.c");
}

TEST_F(MemoryFiles, APreviewShowsTheConvertedCodesAsTheDisplayDoes)
{
    ASSERT_EQ(RunProgram(0, {"-q", "--declaration=pic.h", "in.bmp", "pic.c", "pic"}), 0);
    ASSERT_EQ(RunProgram(1, {"pic.c", "pic.bmp"}), 0);
    const std::string bmp = Held("pic.bmp");
    // 54 bytes of headers, then one row of 2 pixels at 3 bytes each, 6 padded to 8.
    ASSERT_GE(bmp.size(), 54u + 8u);
    // Bytes 10 and 11 are the low half of the little-endian pixel offset. The cast to unsigned
    // char comes first so that a byte of 0x80 or more is not sign-extended.
    const std::size_t at = static_cast<std::size_t>(static_cast<unsigned char>(bmp[10])) |
                           static_cast<std::size_t>(static_cast<unsigned char>(bmp[11])) << 8;
    // Blue, green, red: 0xE0 shows full red, 0x1C full green.
    const std::string expected("\x00\x00\xFF\x00\xFF\x00", 6);
    EXPECT_EQ(bmp.substr(at, 6), expected);
}

TEST_F(MemoryFiles, ThePictureAsReadIsItsPixelsTopRowFirst)
{
    ASSERT_EQ(bmp332_decode("in.bmp", "in.rgba"), 1);
    // Width 2 and height 1 as 32-bit little-endian numbers, then red, green, blue and alpha for
    // each pixel: 8 + 2 * 4 = 16 bytes. The length is given because the text holds zeros.
    EXPECT_EQ(Held("in.rgba"), std::string("\x02\x00\x00\x00\x01\x00\x00\x00"
                                           "\xFF\x00\x00\xFF\x00\xFF\x00\xFF",
                                           16));
    EXPECT_EQ(bmp332_decode("absent.bmp", "x.rgba"), 0);
}

TEST_F(MemoryFiles, AReaderKeepsItsBytesAndIsPositionedAsAFileIs)
{
    PutMemoryFile("a", "abcdef");
    std::FILE* file = OpenFile("a", "rb");
    ASSERT_NE(file, nullptr);
    // The open reader must go on with abcdef. On the new bytes the first read would give rep, and
    // the read at 5 would give 3 bytes instead of 1.
    PutMemoryFile("a", "replaced");
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, 3, file), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(std::fseek(file, 5, SEEK_SET), 0);
    EXPECT_EQ(std::fread(buffer, 1, 8, file), 1u);
    EXPECT_EQ(buffer[0], 'f');
    // Seeking past the end succeeds, as on a disk file; only the read then finds nothing.
    EXPECT_EQ(std::fseek(file, 100, SEEK_SET), 0);
    EXPECT_EQ(std::fread(buffer, 1, 8, file), 0u);
    std::fclose(file);

    // Cleared first, so that an ENOENT left by an earlier call cannot pass the check.
    errno = 0;
    EXPECT_EQ(OpenFile("absent", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(OpenFile("a", "wb"), nullptr) << "outputs are written through the transaction only";
}

TEST_F(MemoryFiles, AnOutputBecomesAFileOnlyWhenPlaced)
{
    PutMemoryFile("kept", "old");
    for (const char* path : {"new", "kept"}) {
        SCOPED_TRACE(path);
        const std::string before = Held(path);
        {
            // Sealed but not placed: the end of the block destroys it, and the path must be as
            // before.
            OutputFile abandoned;
            ASSERT_TRUE(abandoned.Open(OutputTarget::Of(path)));
            ASSERT_TRUE(abandoned.Write("abandoned", 9));
            ASSERT_TRUE(abandoned.Seal());
            EXPECT_EQ(Held(path), before) << "a sealed output is not in place yet";
        }
        EXPECT_EQ(Held(path), before) << "an output abandoned unplaced left something";
        OutputFile placed;
        ASSERT_TRUE(placed.Open(OutputTarget::Of(path)));
        ASSERT_TRUE(placed.Write("ab", 2));
        ASSERT_TRUE(placed.Write("c", 1));
        ASSERT_TRUE(placed.Seal());
        ASSERT_TRUE(placed.Place());
        EXPECT_EQ(Held(path), "abc");
    }
}

TEST(ArrayNameFor, AFileNameBecomesAnIdentifierThatIsNoKeyword)
{
    // The folder and the last extension are dropped, and a space, hyphen or dot left in the name
    // becomes _. A leading dot starts no extension, a leading digit gets _ in front, a keyword
    // gets _image, and an empty name becomes picture.
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"sunset.bmp", "sunset"}, {"my picture-2.png", "my_picture_2"},
        {"8bit.bmp", "_8bit"},    {"int.bmp", "int_image"},
        {".bmp", "_bmp"},         {"", "picture"},
        {"a.b.c", "a_b"},         {"folder/logo.bmp", "logo"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(bmp332_name_for(c.file), c.name) << c.file;
}

}  // namespace
