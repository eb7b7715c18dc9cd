// The program as a user runs it: arguments, standard output and error, exit
// status, and the files it leaves behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bmp_builder.h"
#include "bitmap/bitmap.h"
#include "driver/convert.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kExe = BMP332_EXE;

Bytes Rgb24(std::int32_t width, std::int32_t height)
{
    BmpFile f(width, height, 24);
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(height < 0 ? -height : height));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::int32_t c = 0; c < width; ++c)
            rows[r].push_back(static_cast<std::uint32_t>(r * 0x203040 + static_cast<std::size_t>(c) * 0x10305));
    f.pixelData = PackRows(24, rows);
    return f.Build();
}

class Cli : public ::testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(kExe, args, dir.path()); }
    // Runs under a shell snippet that sets limits first.
    RunResult RunLimited(const std::string& setup, const std::vector<std::string>& args)
    {
        std::string command = setup + "; exec \"$0\" \"$@\"";
        std::vector<std::string> shellArgs = {"-c", command, kExe};
        shellArgs.insert(shellArgs.end(), args.begin(), args.end());
        return RunProgram("/bin/sh", shellArgs, dir.path());
    }
    void Put(const std::string& name, const Bytes& bytes) { ASSERT_TRUE(WriteFile(dir / name, bytes)); }
    TempDir dir;
};

TEST_F(Cli, ReportLineNamesPathWidthHeightAndBits)
{
    Put("in.bmp", Rgb24(16, 8));
    const RunResult r = Run({"in.bmp", "out.h", "img"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Read bm in.bmp width 16 height 8 bm 24\n");
    EXPECT_EQ(r.err, "");
    const std::string header = ReadFile(dir / "out.h");
    EXPECT_EQ(header.rfind(
                  "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n  0x8, 0x8, 0x10,\n  ", 0),
              0u);
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "out.h"}));
}

TEST_F(Cli, TopDownInputReportsAPositiveHeightAndAFourthArgumentChangesNothing)
{
    Put("down.bmp", Rgb24(4, -3));
    const RunResult r = Run({"down.bmp", "a.h", "img", "extra"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Read bm down.bmp width 4 height 3 bm 24\n");
    const RunResult plain = Run({"down.bmp", "b.h", "img"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, r.out);
    EXPECT_EQ(ReadFile(dir / "a.h"), ReadFile(dir / "b.h"));
}

TEST_F(Cli, TooFewArgumentsPrintUsageAndExitTwoWithoutTouchingFiles)
{
    Put("in.bmp", Rgb24(2, 2));
    for (const auto& args : {std::vector<std::string> {}, {"in.bmp"}, {"in.bmp", "out.h"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "Usage: " + kExe + " <infile> <outheader> <arrayname>\n");
        EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
    }
}

TEST_F(Cli, HelpAndVersionExitZero)
{
    for (const char* flag : {"--help", "-h"}) {
        const RunResult r = Run({flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: " + kExe + " <infile> <outheader> <arrayname>\n", 0), 0u);
    }
    const RunResult v = Run({"--version"});
    EXPECT_EQ(v.status, 0);
    // The version alone, the first number of the output; then the name and
    // version and the licence, as GNU tools print them.
    EXPECT_EQ(v.out.rfind("1.0.0\nbmp332 1.0.0\n", 0), 0u) << v.out;
    EXPECT_EQ(v.out.find_first_of("0123456789"), 0u);
    EXPECT_NE(v.out.find("\nCopyright (c) 2026 The bmp332 developers\nLicense MIT: "), std::string::npos);
}

TEST(Driver, WithoutAProgramNameUsageNamesBmp332)
{
    char* argv[] = {nullptr};
    testing::internal::CaptureStdout();
    const int status = RunConverter(0, argv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Usage: bmp332 <infile> <outheader> <arrayname>\n");
    EXPECT_EQ(status, 2);
}

struct InputFailure {
    const char* rule;
    Bytes bytes;  // the input file; empty with `directory` or `missing`
    bool missing;
    bool directory;
    const char* reason;  // part of the error line
};

TEST_F(Cli, UnreadableInputIsReportedAndLeavesTheOutputUntouched)
{
    BmpFile bits64(1, 1, 64);
    BmpFile huge(70000, 40000, 24);
    BmpFile jpeg(1, 1, 24);
    jpeg.compression = 4;
    BmpFile rle8At4(1, 1, 4);
    rle8At4.compression = 1;
    BmpFile rle4At8(1, 1, 8);
    rle4At8.compression = 2;
    BmpFile fieldsAt24(1, 1, 24);
    fieldsAt24.compression = 3;
    Bytes shortHeader = Rgb24(1, 1);
    shortHeader[14] = 8;

    const InputFailure cases[] = {
        {"missing file", {}, true, false, "No such file or directory"},
        {"directory", {}, false, true, "Is a directory"},
        {"not a BMP", {'X', 'Y', 'Z', '8', '9', 'a'}, false, false, "not a BMP file (no \"BM\" signature)"},
        {"a GIF",
         {'G', 'I', 'F', '8', '9', 'a', 1, 0},
         false,
         false,
         "a GIF file, which bmp332 does not read: convert it to PNG or BMP first"},
        {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, false, false, "a JPEG file, which"},
        {"a WebP", {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P'}, false, false, "a WebP file, which"},
        {"a QOI", {'q', 'o', 'i', 'f', 0, 0, 0, 1}, false, false, "a QOI file, which"},
        {"a little-endian TIFF", {'I', 'I', '*', 0, 8, 0, 0, 0}, false, false, "a TIFF file, which"},
        {"a big-endian TIFF", {'M', 'M', 0, '*', 0, 0, 0, 8}, false, false, "a TIFF file, which"},
        {"a RIFF that is not WebP",
         {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E'},
         false,
         false,
         "not a BMP file"},
#ifdef BMP332_READS_PNG
        {"a PNG cut short",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'},
         false,
         false,
         "not a valid PNG file: the file ends before its image data does"},
#else
        {"a PNG, without libpng",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'},
         false,
         false,
         "a PNG file, and this bmp332 was built without libpng"},
#endif
        {"empty file", {}, false, false, "not a BMP file"},
        {"64 bits per pixel", bits64.Build(), false, false, "compression 0 (uncompressed) with 64 bits per pixel"},
        {"embedded JPEG", jpeg.Build(), false, false,
         "compression 4 (embedded JPEG, or OS/2 RLE24) with 24 bits per pixel"},
        {"RLE8 at 4 bits", rle8At4.Build(), false, false, "compression 1 (RLE8) with 4 bits per pixel"},
        {"RLE4 at 8 bits", rle4At8.Build(), false, false, "compression 2 (RLE4) with 8 bits per pixel"},
        {"bit fields at 24 bits", fieldsAt24.Build(), false, false,
         "compression 3 (bit fields, or OS/2 Huffman) with 24 bits per pixel"},
        {"over the pixel limit", huge.Build(), false, false, "70000 x 40000 pixels exceeds the limit"},
        {"header size 8", shortHeader, false, false, "info header size of 8 bytes"},
    };
    for (const InputFailure& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir local;
        const std::string in = local / "in.bmp";
        if (c.directory) {
            fs::create_directory(in);
        } else if (!c.missing) {
            ASSERT_TRUE(WriteFile(in, c.bytes));
        }
        ASSERT_TRUE(WriteFile(local / "out.h", {'o', 'l', 'd'}));
        const auto before = local.List();

        const RunResult r = RunProgram(kExe, {"in.bmp", "out.h", "img"}, local.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("bmp332: in.bmp: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
        EXPECT_EQ(ReadFile(local / "out.h"), "old");
        EXPECT_EQ(local.List(), before);
    }
}

TEST_F(Cli, InputWithoutReadPermissionIsReported)
{
    Put("in.bmp", Rgb24(1, 1));
    fs::permissions(dir / "in.bmp", fs::perms::none);
    RunResult r;
    if (geteuid() != 0) {
        r = Run({"in.bmp", "out.h", "img"});
    } else {
        // Root reads any file: run as nobody instead.
        std::string why;
        if (!NobodyCanRun(kExe, dir.path(), why))
            GTEST_SKIP() << "root reads any file, so the test runs as nobody: " << why;
        r = RunAsNobody({kExe, "in.bmp", "out.h", "img"}, dir.path());
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.h"));
}

TEST_F(Cli, OutputThatCannotBeCreatedKeepsTheReportLineAndExitsOne)
{
    Put("in.bmp", Rgb24(2, 2));
    const RunResult r = Run({"in.bmp", "no/such/dir/out.h", "img"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Read bm in.bmp width 2 height 2 bm 24\n");
    EXPECT_EQ(r.err, "bmp332: no/such/dir/out.h: cannot create output: No such file or directory\n");

    const RunResult empty = Run({"in.bmp", "", "img"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "bmp332: : cannot create output: No such file or directory\n");

    fs::create_directory(dir / "sub");
    const RunResult d = Run({"in.bmp", "sub", "img"});
    EXPECT_EQ(d.status, 1);
    EXPECT_NE(d.err.find("Is a directory"), std::string::npos);
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "sub"}));
}

TEST_F(Cli, WriteErrorOnAFullDeviceIsReported)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    Put("in.bmp", Rgb24(2, 2));
    const RunResult r = Run({"in.bmp", "/dev/full", "img"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Read bm in.bmp width 2 height 2 bm 24\n");
    EXPECT_EQ(r.err, "bmp332: /dev/full: cannot write output: No space left on device\n");
}

TEST_F(Cli, FailedWriteLeavesTheOldHeaderAndNoTemporaryFile)
{
    // The file size limit makes a write fail part way through the header.
    Put("in.bmp", Rgb24(64, 64));
    ASSERT_TRUE(WriteFile(dir / "out.h", {'o', 'l', 'd'}));
    const RunResult r = RunLimited("trap '' XFSZ; ulimit -f 8", {"in.bmp", "out.h", "img"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bmp332: out.h: cannot write output: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.h"), "old");
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "out.h"}));
}

TEST_F(Cli, NonRegularOutputIsWrittenDirectly)
{
    // A pipe's reader gets the header as it is written; no temporary file.
    Put("in.bmp", Rgb24(1, 1));
    ASSERT_EQ(RunProgram("/bin/sh", {"-c", "mkfifo pipe"}, dir.path()).status, 0);
    const RunResult r = RunProgram(
        "/bin/sh",
        {"-c", "cat pipe > got & \"$0\" \"$@\"; s=$?; exec 3<>pipe 3>&-; wait; exit $s", kExe, "in.bmp", "pipe", "img"},
        dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Read bm in.bmp width 1 height 1 bm 24\n");
    EXPECT_EQ(ReadFile(dir / "got"), "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n"
                                     "  0x8, 0x1, 0x1,\n  0x00, \n};");
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"got", "in.bmp", "pipe"}));

    const RunResult null = Run({"in.bmp", "/dev/null", "img"});
    EXPECT_EQ(null.status, 0);
    EXPECT_EQ(null.err, "");
}

TEST_F(Cli, ReplacedFileKeepsItsModeAndANewFileGetsAPlainCreatesMode)
{
    Put("in.bmp", Rgb24(2, 2));
    ASSERT_TRUE(WriteFile(dir / "old.h", {'x'}));
    fs::permissions(dir / "old.h", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(RunLimited("umask 022", {"in.bmp", "old.h", "img"}).status, 0);
    EXPECT_EQ(RunLimited("umask 027", {"in.bmp", "new.h", "img"}).status, 0);
    EXPECT_EQ(fs::status(dir / "old.h").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(fs::status(dir / "new.h").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadFile(dir / "old.h"), ReadFile(dir / "new.h"));
}

TEST_F(Cli, InputAndOutputMayBeTheSameFile)
{
    Put("pic", Rgb24(3, 2));
    const RunResult r = Run({"pic", "pic", "img"});
    EXPECT_EQ(r.status, 0);
    Put("in.bmp", Rgb24(3, 2));
    EXPECT_EQ(Run({"in.bmp", "ref.h", "img"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "pic"), ReadFile(dir / "ref.h"));
}

TEST_F(Cli, OutputThroughASymlinkReplacesTheTargetAndKeepsTheLink)
{
    Put("in.bmp", Rgb24(2, 1));
    fs::create_directory(dir / "real");
    ASSERT_TRUE(WriteFile(dir / "real/out.h", {'o'}));
    fs::create_symlink("real/out.h", dir / "link.h");
    EXPECT_EQ(Run({"in.bmp", "link.h", "img"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.h"));
    EXPECT_EQ(ReadFile(dir / "real/out.h").rfind("/* header format", 0), 0u);
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "link.h", "real"}));
}

TEST_F(Cli, DimensionsAbove255WarnButConvert)
{
    struct Case {
        std::int32_t width, height;
        bool warns;
        const char* prologue;
    } cases[] = {
        {255, 255, false, "  0x8, 0xff, 0xff,\n"}, {256, 1, true, "  0x8, 0x1, 0x100,\n"},
        {1, 256, true, "  0x8, 0x100, 0x1,\n"},    {300, 2, true, "  0x8, 0x2, 0x12c,\n"},
        {2, 300, true, "  0x8, 0x12c, 0x2,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Put("pic.bmp", Rgb24(c.width, c.height));
        const RunResult r = Run({"pic.bmp", "out.h", "img"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Read bm pic.bmp width " + std::to_string(c.width) + " height " + std::to_string(c.height) +
                             " bm 24\n");
        if (c.warns) {
            EXPECT_EQ(r.err, "bmp332: warning: pic.bmp: width " + std::to_string(c.width) + " and height " +
                                 std::to_string(c.height) +
                                 " do not both fit the prologue's byte elements (at most 255); C compilers warn and "
                                 "C++ compilers reject the narrowing\n");
        } else {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_NE(ReadFile(dir / "out.h").find(c.prologue), std::string::npos);
    }
}

// The header the program should write for a 24-bit file made by Rgb24(),
// worked out from the pixel values themselves: the rows the file holds in
// full, top row first, and black for what it cuts off.
std::string ExpectedRgb24Header(std::int32_t width, std::int32_t height, std::size_t fileSize)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::string text = "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n";
    char element[48];
    std::snprintf(element, sizeof element, "  0x8, 0x%x, 0x%x,", static_cast<unsigned>(height),
                  static_cast<unsigned>(width));
    text += element;
    for (std::int32_t top = 0; top < height; ++top) {
        const std::size_t r = static_cast<std::size_t>(height - 1 - top);  // the file's row
        text += "\n  ";
        for (std::int32_t c = 0; c < width; ++c) {
            const std::size_t end = 54 + r * stride + static_cast<std::size_t>(c + 1) * 3;  // past the pixel's bytes
            const std::uint32_t v =
                end <= fileSize ? static_cast<std::uint32_t>(r * 0x203040 + static_cast<std::size_t>(c) * 0x10305) : 0;
            const unsigned red = (v >> 16) & 0xFF, green = (v >> 8) & 0xFF, blue = v & 0xFF;
            std::snprintf(element, sizeof element, "0x%02x, ", (red & 0xE0) | ((green >> 5) << 2) | (blue >> 6));
            text += element;
        }
    }
    return text + "\n};";
}

TEST_F(Cli, LargePictureConvertsToTheBytesOfItsPixels)
{
    // A store over 4 MiB comes from the program's large-page memory; cut
    // short, most of it must still read as zero.
    Bytes whole = Rgb24(1100, 1000);
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 3));
    for (const Bytes* file : {&whole, &cut}) {
        Put("big.bmp", *file);
        const RunResult r = Run({"big.bmp", "out.h", "img"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadFile(dir / "out.h") == ExpectedRgb24Header(1100, 1000, file->size()))
            << "the header differs from the one worked out from the pixels";
    }
    // Exactly the 4 MiB at which large pages take over.
    Put("edge.bmp", Rgb24(1024, 1024));
    const RunResult edge = Run({"edge.bmp", "edge.h", "img"});
    EXPECT_EQ(edge.status, 0) << edge.err;
    EXPECT_FALSE(edge.signaled);
    EXPECT_TRUE(ReadFile(dir / "edge.h") == ExpectedRgb24Header(1024, 1024, Rgb24(1024, 1024).size()));
}

TEST_F(Cli, AllocationFailureIsReportedNotCrashed)
{
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "sanitizers need more address space than the limit allows";
#endif
    // 30000 x 20000 needs a 2.4 GB store; the address space is capped lower.
    BmpFile f(30000, 20000, 24);
    Put("big.bmp", f.Build());
    ASSERT_TRUE(WriteFile(dir / "out.h", {'o', 'l', 'd'}));
    const RunResult r = RunLimited("ulimit -v 400000", {"big.bmp", "out.h", "img"});
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "bmp332: big.bmp: out of memory for an image of 30000 x 20000 pixels\n");
    EXPECT_EQ(ReadFile(dir / "out.h"), "old");

    // A picture whose store fits but whose header does not, as it is
    // written (a byte for each column): 100 million pixels in one row, a
    // store of 400 MB under a limit of 459 MiB. Memory ran out for the
    // picture, which is what the message names.
    BmpFile wide(100000000, 1, 1);
    wide.palette = MakePalette({0x000000, 0xFFFFFF});
    wide.pixelData = Bytes(1000, 0x5A);
    Put("wide.bmp", wide.Build());
    for (const char* option : {"--quiet", "--dither"}) {
        SCOPED_TRACE(option);
        const RunResult d = RunLimited("ulimit -v 470000", {option, "wide.bmp", "out.h", "img"});
        EXPECT_FALSE(d.signaled);
        EXPECT_EQ(d.status, 1);
        EXPECT_NE(d.err.find("bmp332: wide.bmp: out of memory for an image of 100000000 x 1 pixels\n"),
                  std::string::npos)
            << d.err;
        EXPECT_EQ(ReadFile(dir / "out.h"), "old");
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"big.bmp", "out.h", "wide.bmp"}));
}

// Peak resident memory of a run of the program, in KiB (wait4's count of
// the finished child), with `input` as its standard input and `output` as
// its standard output (files of dir) where they are given; -1 if it did
// not run to a clean exit.
long PeakKibibytes(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
                   const std::string& output = "")
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (!input.empty()) {
            const int fd = open((dir + "/" + input).c_str(), O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0)
                _exit(126);
        }
        if (!output.empty()) {
            const int fd = open((dir + "/" + output).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(126);
        }
        std::vector<char*> argv = {const_cast<char*>(kExe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execv(kExe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage { };
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

TEST_F(Cli, DitheringNeedsAtMostHalfThePixelStoreMoreWhateverThePicturesShape)
{
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory and quarantine add to every peak";
#endif
    // Pictures of about 32 MB of store (4 bytes a pixel), from one row to
    // past one band of 16: the dithered conversion's peak may exceed the
    // plain one's by half the store plus 4 MiB. Both read standard input,
    // which they keep in a store (from a file, a large picture's rows are
    // read as they are written).
    struct Case {
        std::int32_t width, height;
    } cases[] = {
        {8000000, 1}, {4000000, 2}, {1600000, 5}, {700000, 12}, {500000, 17}, {20000, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        BmpFile f(c.width, c.height, 1);
        f.palette = MakePalette({0x102030, 0xF0E0D0});
        f.pixelData =
            Bytes(static_cast<std::size_t>((c.width + 31) / 32 * 4) * static_cast<std::size_t>(c.height), 0x5A);
        Put("in.bmp", f.Build());
        const long plain = PeakKibibytes(dir.path(), {"-q", "-", "plain.h", "img"}, "in.bmp");
        const long dithered = PeakKibibytes(dir.path(), {"-q", "--dither", "-", "dithered.h", "img"}, "in.bmp");
        ASSERT_GT(plain, 0);
        ASSERT_GT(dithered, 0);
        const long store = 4L * c.width * c.height / 1024;
        EXPECT_LE(dithered - plain, store / 2 + 4096) << "plain " << plain << " KiB, dithered " << dithered << " KiB";
    }
}

TEST_F(Cli, ConvertingALargePictureFileNeedsNoPixelStore)
{
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory and quarantine add to every peak";
#endif
    // 32 MB of store (4 bytes a pixel): the rows are read as the header is
    // written, a few runs at a time. Read from standard input, the picture
    // is kept whole. Each peak counts what this process held when it
    // started the program, so the file is written a row at a time.
    const std::int32_t width = 4000, height = 2000;
    const BmpFile f(width, height, 24);
    const std::size_t stride = std::size_t {width} * 3;
    const Bytes head = f.Headers(static_cast<std::uint32_t>(stride * height));
    std::ofstream out(dir / "in.bmp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    const std::string row(stride, '\x5A');
    for (std::int32_t r = 0; r < height; ++r)
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    out.close();
    ASSERT_TRUE(out.good());
    const long store = 4L * width * height / 1024;
    for (const char* mode : {"--no-prologue", "--dither", "--raw"}) {
        SCOPED_TRACE(mode);
        const long file = PeakKibibytes(dir.path(), {"-q", mode, "in.bmp", "file.h", "img"});
        const long input = PeakKibibytes(dir.path(), {"-q", mode, "-", "input.h", "img"}, "in.bmp");
        ASSERT_GT(file, 0);
        ASSERT_GT(input, 0);
        // At least half the store (under an emulator, whose own memory the
        // peaks count as well, nearer to half than to all of it).
        EXPECT_GT(input - file, store / 2)
            << "from the file " << file << " KiB, from standard input " << input << " KiB";
        EXPECT_EQ(ReadFile(dir / "file.h"), ReadFile(dir / "input.h"));
    }
    // Standard output takes the bytes as they come: the picture is read
    // whole before any is written.
    const long input = PeakKibibytes(dir.path(), {"-q", "-", "input.h", "img"}, "in.bmp");
    const long output = PeakKibibytes(dir.path(), {"-q", "in.bmp", "-", "img"}, "", "output.h");
    EXPECT_GT(output, input - store / 4) << "to standard output " << output << " KiB, from standard input " << input
                                         << " KiB";
    EXPECT_EQ(ReadFile(dir / "output.h"), ReadFile(dir / "input.h"));
}

}  // namespace

namespace {

// A picture that still converts but lacks something: one warning line that
// names the file, and the header the same bytes as the fault's pixels
// would give; with --strict, that line as an error, status 1, no file.
TEST_F(Cli, AFaultyPictureWarnsAndFailsUnderStrict)
{
    // A 4 x 3 24-bit picture cut after its first row and a half.
    Bytes cut = Rgb24(4, 3);
    cut.resize(54 + 12 + 6);
    // An 8-bit picture whose file ends inside its palette.
    BmpFile shortPalette(2, 2, 8);
    shortPalette.palette.assign(1024, 0x40);
    Bytes palette = shortPalette.Build();
    palette.resize(54 + 10 * 4 + 2);
    // Run-length data: a run of 9 pixels in a 2 x 2 picture; then data that
    // stops after its first row without an end-of-bitmap mark.
    BmpFile outside(2, 2, 8);
    outside.compression = 1;
    outside.palette.assign(1024, 0x80);
    outside.pixelData = {9, 1, 0, 1};
    BmpFile unended(2, 2, 8);
    unended.compression = 1;
    unended.palette.assign(1024, 0x80);
    unended.pixelData = {2, 1, 0, 0};
    struct Case {
        const char* rule;
        Bytes file;
        const char* fault;
        const char* consequence;
        const char* also = "";  // a second warning line, where the file lacks more
    } cases[] = {
        {"a file that ends in its pixel data", cut, "the file ends before its pixel data does (row 2 of 3)",
         "the missing pixels are black"},
        {"a file that ends in its palette", palette, "the file ends inside its palette (entry 11 of 256)",
         "the missing colours are black",
         "bmp332: in.bmp: warning: the file ends before its pixel data does (row 1 of 2); the missing pixels are "
         "black\n"},
        {"a run past the picture", outside.Build(),
         "a run-length command reaches past the end of the picture (row 1 of 2)", "what lies past it is dropped"},
        {"runs that end early", unended.Build(), "the run-length data ends before its end-of-bitmap mark (row 2 of 2)",
         "the missing pixels are black"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_TRUE(WriteFile(dir / "in.bmp", c.file));
        std::remove((dir / "out.h").c_str());
        const RunResult warned = Run({"-q", "in.bmp", "out.h", "img"});
        EXPECT_EQ(warned.status, 0);
        EXPECT_EQ(warned.out, "");
        EXPECT_EQ(warned.err,
                  std::string("bmp332: in.bmp: warning: ") + c.fault + "; " + c.consequence + "\n" + c.also);
        EXPECT_TRUE(fs::exists(dir / "out.h"));
        std::remove((dir / "out.h").c_str());
        const RunResult strict = Run({"--strict", "in.bmp", "out.h", "img"});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.out, "") << "no report line";
        EXPECT_EQ(strict.err, std::string("bmp332: in.bmp: ") + c.fault + "\n");
        EXPECT_FALSE(fs::exists(dir / "out.h"));
    }
    // The prologue's size warning is an error under --strict too; a sound
    // picture passes it.
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Rgb24(300, 2)));
    const RunResult wide = Run({"--strict", "in.bmp", "out.h", "img"});
    EXPECT_EQ(wide.status, 1);
    EXPECT_NE(wide.err.find("bmp332: in.bmp: width 300 and height 2 do not both fit"), std::string::npos) << wide.err;
    EXPECT_FALSE(fs::exists(dir / "out.h"));
    ASSERT_TRUE(WriteFile(dir / "in.bmp", Rgb24(4, 3)));
    const RunResult sound = Run({"--strict", "-q", "in.bmp", "out.h", "img"});
    EXPECT_EQ(sound.status, 0);
    EXPECT_EQ(sound.err, "");
}

}  // namespace
