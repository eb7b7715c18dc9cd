// The command line's options, standard streams and array names, through the
// built programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bmp_builder.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kExe = BMP332_EXE;
const std::string kPreview = BMP332_PREVIEW_EXE;
const std::string kUsage = "Usage: " + kExe + " <infile> <outheader> <arrayname>\n";

// A 24-bit picture whose every pixel differs from its neighbours.
BmpFile Picture(std::int32_t width, std::int32_t height)
{
    BmpFile f(width, height, 24);
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(height));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::int32_t c = 0; c < width; ++c)
            rows[r].push_back(static_cast<std::uint32_t>(r * 0x301020 + static_cast<std::size_t>(c) * 0x0A0B0C) &
                              0xFFFFFF);
    f.pixelData = PackRows(24, rows);
    return f;
}

class Streams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(dir / "in.bmp", Picture(5, 3).Build()));
        // The header as a plain file run writes it, to compare with.
        const RunResult r = Run({"-q", "in.bmp", "ref.h", "img"});
        ASSERT_EQ(r.status, 0) << r.err;
        reference = ReadFile(dir / "ref.h");
        fs::remove(dir / "ref.h");
    }
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(kExe, args, dir.path()); }
    // Runs a shell snippet in the folder; $0 is the program.
    RunResult Shell(const std::string& snippet, const std::string& program = kExe)
    {
        return RunProgram("/bin/sh", {"-c", snippet, program}, dir.path());
    }
    TempDir dir;
    std::string reference;
};

TEST_F(Streams, QuietOptionDropsTheReportLineWhereverItStands)
{
    for (const auto& args : {std::vector<std::string> {"-q", "in.bmp", "out.h", "img"},
                             {"in.bmp", "--quiet", "out.h", "img"},
                             {"in.bmp", "out.h", "img", "--qui"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 0) << args[1];
        EXPECT_EQ(r.out, "") << args[1];
        EXPECT_EQ(r.err, "") << args[1];
        EXPECT_EQ(ReadFile(dir / "out.h"), reference);
    }
}

TEST_F(Streams, DoubleDashEndsTheOptions)
{
    ASSERT_TRUE(WriteFile(dir / "-q", Picture(5, 3).Build()));
    const RunResult r = Run({"--", "-q", "out.h", "img"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Read bm -q width 5 height 3 bm 24\n");
    EXPECT_EQ(ReadFile(dir / "out.h"), reference);
}

TEST_F(Streams, BadOptionsAreNamedThenUsageAndStatusTwoWithoutOutput)
{
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--bogus", "in.bmp", "out.h", "img"}, "bmp332: unrecognized option '--bogus'\n"},
        {{"-x", "in.bmp", "out.h", "img"}, "bmp332: invalid option -- 'x'\n"},
        {{"in.bmp", "out.h", "img", "--declaration"}, "bmp332: option '--declaration' requires an argument\n"},
        {{"--quiet=yes", "in.bmp", "out.h", "img"}, "bmp332: option '--quiet' doesn't allow an argument\n"},
        // --d could be --dither or --declaration: neither is taken.
        {{"--d", "in.bmp", "out.h", "img"}, "bmp332: option '--d' is ambiguous\n"},
        // Every letter of a group is read.
        {{"-qx", "in.bmp", "out.h", "img"}, "bmp332: invalid option -- 'x'\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.line + kUsage);
        EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
    }
}

TEST_F(Streams, HelpDescribesEveryArgumentAndOptionWhateverElseIsGiven)
{
    for (const auto& args : {std::vector<std::string> {"--help"},
                             {"-h"},
                             {"--help", "x", "y", "z"},
                             {"in.bmp", "out.h", "img", "--help"},
                             {"--bogus", "-h"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(kUsage, 0), 0u) << r.out;
        for (const char* text : {"<infile>", "<outheader>", "<arrayname>", "-q, --quiet", "--dither",
                                 "--declaration=FILE", "-h, --help", "--version", "Exit status", "bmp332(1)"})
            EXPECT_NE(r.out.find(text), std::string::npos) << text;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
    }
    const RunResult v = Run({"in.bmp", "--version", "out.h", "img"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "1.0.0\n"
                     "bmp332 1.0.0\n"
                     "Copyright (c) 2026 The bmp332 developers\n"
                     "License MIT: <https://opensource.org/licenses/MIT>\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
}

TEST_F(Streams, DashReadsStandardInputLikeAFile)
{
    const RunResult r = Shell("exec \"$0\" - out.h img < in.bmp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Read bm - width 5 height 3 bm 24\n");
    EXPECT_EQ(ReadFile(dir / "out.h"), reference);
}

TEST_F(Streams, PipeInputDecodesAsTheSameBytesFromAFile)
{
    // Pixel data past the reader's first 64 KiB; a core header, whose
    // palette lies before the end of the header block read first; and pixel
    // data that starts back inside the header or the palette, which a
    // stream must read again, also where the palette lies past 64 KiB.
    BmpFile far = Picture(7, 4);
    far.gap = 100000;
    BmpFile core(9, 2, 8);
    core.headerSize = 12;
    core.palette = MakeCorePalette(std::vector<std::uint32_t>(256, 0xA0B0C0));
    core.pixelData = PackRows(8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}});
    BmpFile pal8(6, 3, 8);
    for (std::size_t i = 0; i < 1024; ++i)
        pal8.palette.push_back(static_cast<std::uint8_t>(i * 7));
    BmpFile longHeader = pal8;
    longHeader.headerSize = 70000;
    auto withOffBits = [](Bytes b, std::uint32_t offset) {
        for (int i = 0; i < 4; ++i)
            b[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(offset >> (8 * i));
        return b;
    };
    const Bytes files[] = {
        far.Build(),
        core.Build(),
        withOffBits(pal8.Build(), 14 + 40 + 600),
        withOffBits(pal8.Build(), 30),
        withOffBits(longHeader.Build(), 100),
        withOffBits(longHeader.Build(), 14 + 70000 + 512),
    };
    for (const Bytes& file : files) {
        ASSERT_TRUE(WriteFile(dir / "p.bmp", file));
        ASSERT_EQ(Run({"-q", "p.bmp", "file.h", "img"}).status, 0);
        const RunResult r = Shell("cat p.bmp | \"$0\" -q - pipe.h img");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "pipe.h"), ReadFile(dir / "file.h"));
        // Through a FIFO named on the command line, too.
        const RunResult fifo =
            Shell("mkfifo f && { cat p.bmp > f & \"$0\" -q f fifo.h img; s=$?; wait; rm f; exit $s; }");
        EXPECT_EQ(fifo.status, 0) << fifo.err;
        EXPECT_EQ(ReadFile(dir / "fifo.h"), ReadFile(dir / "file.h"));
    }
}

TEST_F(Streams, HeaderToStandardOutputMovesTheReportLineToStandardError)
{
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        if (std::string(name) != "-" && !fs::exists(name)) {
            std::printf("note: %s is not there; that spelling is not tried\n", name);
            continue;
        }
        const RunResult r = Run({"in.bmp", name, "img"});
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, reference) << name;
        EXPECT_EQ(r.err, "Read bm in.bmp width 5 height 3 bm 24\n") << name;
        EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
    }
}

TEST_F(Streams, StandardOutputOpenedForAppendingIsAppendedTo)
{
#ifdef BMP332_PORTABLE_OUTPUT
    GTEST_SKIP() << "the standard-C++ output back end cannot tell the file behind a descriptor";
#endif
    // Every spelling of the file behind descriptor 1 writes through it.
    fs::create_symlink("/dev/stdout", dir / "to-stdout");
    for (const char* name : {"/dev/stdout", "/dev//stdout", "/dev/./stdout", "//dev/stdout", "to-stdout", "log"}) {
        SCOPED_TRACE(name);
        if (name[0] == '/' && !fs::exists(name)) {
            std::printf("note: %s is not there; that spelling is not tried\n", name);
            continue;
        }
        ASSERT_TRUE(WriteFile(dir / "log", {'o', 'l', 'd', '\n'}));
        struct stat before { };
        ASSERT_EQ(stat((dir / "log").c_str(), &before), 0);
        const RunResult r = Shell(std::string("\"$0\" -q in.bmp ") + name + " img >> log && echo after >> log");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "log"), "old\n" + reference + "after\n");
        struct stat after { };
        ASSERT_EQ(stat((dir / "log").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the log is the same file, not a new one";
        EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "log", "to-stdout"}));
    }
}

TEST_F(Streams, DescriptorNamesAreWrittenAsTheShellWritesThem)
{
#ifdef BMP332_PORTABLE_OUTPUT
    GTEST_SKIP() << "the standard-C++ output back end follows no descriptor names";
#endif
    // /dev/fd/3 on a pipe: the header goes down the pipe.
    const RunResult pipe = Shell("\"$0\" -q in.bmp /dev/fd/3 img 3>&1 | cat > piped.h");
    EXPECT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_EQ(ReadFile(dir / "piped.h"), reference);
    // A file that was removed while a descriptor held it: written through
    // the descriptor, and no file of the link's text is made.
    const RunResult gone = Shell("exec 5>gone.txt; rm gone.txt; \"$0\" -q in.bmp /dev/fd/5 img; s=$?; ls; exit $s");
    EXPECT_EQ(gone.status, 0) << gone.err;
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "piped.h"}));
}

TEST_F(Streams, AClosedPipeIsAWriteErrorNotASignal)
{
    // The reader is gone before the program writes.
    const RunResult report = Shell("{ sleep 0.3; \"$0\" in.bmp out.h img; echo $? > status; } | true; sleep 0.5");
    EXPECT_EQ(ReadFile(dir / "status"), "1\n");
    EXPECT_EQ(report.err, "bmp332: standard output: cannot write output: Broken pipe\n");
    EXPECT_EQ(ReadFile(dir / "out.h"), reference) << "the header is still written";

    const RunResult header = Shell("{ sleep 0.3; \"$0\" in.bmp - img; echo $? > status; } | true; sleep 0.5");
    EXPECT_EQ(ReadFile(dir / "status"), "1\n");
    EXPECT_EQ(header.err, "Read bm in.bmp width 5 height 3 bm 24\n"
                          "bmp332: standard output: cannot write output: Broken pipe\n");
}

TEST_F(Streams, AFailedReportLineStillWritesTheHeaderThenFails)
{
    struct Case {
        const char* redirect;
        const char* reason;
    } cases[] = {
        {">/dev/full", "No space left on device"},
        {">&-", "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        if (std::string(c.redirect) == ">/dev/full" && !fs::exists("/dev/full")) {
            std::printf("note: no /dev/full; a full standard output is not tried\n");
            continue;
        }
        fs::remove(dir / "out.h");
        const RunResult r = Shell(std::string("exec \"$0\" in.bmp out.h img ") + c.redirect);
        EXPECT_EQ(r.status, 1) << c.redirect;
        EXPECT_EQ(r.err, std::string("bmp332: standard output: cannot write output: ") + c.reason + "\n");
        EXPECT_EQ(ReadFile(dir / "out.h"), reference) << c.redirect;
        EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "out.h"}));
    }
    if (fs::exists("/dev/full")) {
        const RunResult r = Shell("exec \"$0\" in.bmp - img >/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("bmp332: standard output: cannot write output: No space left on device\n"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(Streams, ArrayNamesThatCannotCompileAreRefusedOthersWarned)
{
    ASSERT_TRUE(WriteFile(dir / "out.h", {'o', 'l', 'd'}));
    struct Refused {
        std::string name;
        const char* reason;
    } refused[] = {
        {"", "bmp332: invalid array name: it is empty\n"},
        {"a\nb", "bmp332: invalid array name: it holds a control character\n"},
        {"tab\there", "bmp332: invalid array name: it holds a control character\n"},
        {"del\x7f", "bmp332: invalid array name: it holds a control character\n"},
    };
    for (const Refused& c : refused) {
        const RunResult r = Run({"in.bmp", "out.h", c.name});
        EXPECT_EQ(r.status, 2) << "a refused name is a wrong argument";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.reason);
        EXPECT_EQ(ReadFile(dir / "out.h"), "old");
    }
    const RunResult w = Run({"in.bmp", "out.h", "3d-icon"});
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.err, "bmp332: warning: array name 3d-icon is not a C identifier; it is inserted as given\n");
    EXPECT_NE(ReadFile(dir / "out.h").find("const unsigned char 3d-icon[] = {\n"), std::string::npos);
    const RunResult ok = Run({"-q", "in.bmp", "out.h", "_icon2"});
    EXPECT_EQ(ok.err, "");
}

TEST_F(Streams, ARepeatedOptionTakesItsLastValue)
{
    const RunResult r = Run({"-q", "--declaration=a.h", "--declaration=b.h", "in.bmp", "out.c", "img"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"b.h", "in.bmp", "out.c"}));
    EXPECT_NE(ReadFile(dir / "out.c").find("#include \"b.h\"\n"), std::string::npos);
}

TEST_F(Streams, TheDefinitionOnStandardOutputIncludesTheDeclarationByItsFileName)
{
    ASSERT_TRUE(fs::create_directory(dir / "inc"));
    const RunResult r = Run({"-q", "--declaration=inc/logo.h", "in.bmp", "-", "logo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1),
              "/* header format : Bits Height Width */\n#include \"logo.h\"\n");
    EXPECT_TRUE(fs::exists(dir / "inc/logo.h"));
}

TEST_F(Streams, StandardStreamsAreNamedAndAClosedOneIsAnError)
{
    // The declaration cannot go to standard output, where the definition
    // or the report line goes.
    for (const char* option : {"--declaration=-", "--declaration="}) {
        SCOPED_TRACE(option);
        const RunResult dash = Run({option, "in.bmp", "out.c", "img"});
        EXPECT_EQ(dash.status, 2);
        EXPECT_EQ(dash.err, "bmp332: --declaration needs the path of a file\n" + kUsage);
    }
    EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
    // The header to a closed standard output.
    const RunResult closed = Shell("exec \"$0\" -q in.bmp - img >&-");
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "bmp332: standard output: cannot write output: Bad file descriptor\n");
    // What is wrong with standard input is said of "standard input".
    ASSERT_TRUE(WriteFile(dir / "text.txt", {'h', 'e', 'l', 'l', 'o'}));
    const RunResult notBmp = Shell("exec \"$0\" - out.h img < text.txt");
    EXPECT_EQ(notBmp.status, 1);
    EXPECT_EQ(notBmp.err, "bmp332: standard input: not a BMP file (no \"BM\" signature)\n");
    ASSERT_TRUE(WriteFile(dir / "wide.bmp", Picture(256, 1).Build()));
    const RunResult wide = Shell("exec \"$0\" -q - - img < wide.bmp > /dev/null");
    EXPECT_EQ(wide.status, 0);
    EXPECT_EQ(wide.err.rfind("bmp332: warning: standard input: width 256 and height 1 do not both fit", 0), 0u)
        << wide.err;
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"in.bmp", "text.txt", "wide.bmp"}));
}

TEST_F(Streams, StandardInputIsReadFromWhereItStands)
{
    // A file whose first 10 bytes were read by another program before.
    Bytes padded = {'j', 'u', 'n', 'k', 'j', 'u', 'n', 'k', '!', '!'};
    const Bytes picture = Picture(5, 3).Build();
    padded.insert(padded.end(), picture.begin(), picture.end());
    ASSERT_TRUE(WriteFile(dir / "padded.bmp", padded));
    const RunResult r =
        Shell("{ dd bs=10 count=1 of=/dev/null 2>/dev/null; exec \"$0\" -q - out.h img; } < padded.bmp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.h"), reference);
}

TEST_F(Streams, SmallFilesLongRowsAndFarPixelDataDecodeThroughAPipeAsFromTheFile)
{
    // A whole file of 30 bytes: a core header and one pixel.
    BmpFile tiny(1, 1, 24);
    tiny.headerSize = 12;
    tiny.pixelData = PackRows(24, {{0x123456}});
    // Rows over 64 KiB whose pixel data starts back inside the header.
    BmpFile wide = Picture(22000, 3);
    Bytes wideFile = wide.Build();
    for (int i = 0; i < 4; ++i)
        wideFile[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(30u >> (8 * i));
    // Pixel data past 65,535 bytes, which needs all 32 bits of bfOffBits.
    BmpFile far = Picture(5, 3);
    far.gap = 70000;
    struct Case {
        const char* name;
        Bytes file;
        std::string expected;
    } cases[] = {
        {"tiny", tiny.Build(),
         "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n"
         "  0x8, 0x1, 0x1,\n  0x05, \n};"},
        {"wide", wideFile, ""},
        {"far", far.Build(), reference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(dir / "p.bmp", c.file));
        ASSERT_EQ(Run({"-q", "p.bmp", "file.h", "img"}).status, 0);
        if (!c.expected.empty()) {
            EXPECT_EQ(ReadFile(dir / "file.h"), c.expected);
        }
        const RunResult r = Shell("cat p.bmp | \"$0\" -q - pipe.h img");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "pipe.h"), ReadFile(dir / "file.h"));
    }
}

TEST_F(Streams, AHeaderOverSixtyFourKibibytesWithPixelDataInsideItDecodesThroughAPipe)
{
    // 8 bits, a 70,000-byte info header with its palette past it, and rows
    // of 300,000 bytes that start back inside the header: a stream keeps
    // the rows while it passes over them to the palette, and reads on where
    // the kept bytes end, more than its buffer at once.
    BmpFile f(300000, 2, 8);
    f.headerSize = 70000;
    for (std::size_t i = 0; i < 1024; ++i)
        f.palette.push_back(static_cast<std::uint8_t>(i * 5));
    f.pixelData.assign(600000, 0);
    for (std::size_t i = 0; i < f.pixelData.size(); ++i)
        f.pixelData[i] = static_cast<std::uint8_t>(i * 7 + i / 300000 * 3);
    Bytes file = f.Build();
    for (std::uint32_t offBits : {54u, 30u, 600u}) {
        SCOPED_TRACE(offBits);
        for (int i = 0; i < 4; ++i)
            file[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(offBits >> (8 * i));
        ASSERT_TRUE(WriteFile(dir / "p.bmp", file));
        ASSERT_EQ(Run({"-q", "p.bmp", "file.h", "img"}).status, 0);
        const RunResult r = Shell("cat p.bmp | \"$0\" -q - pipe.h img");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "pipe.h"), ReadFile(dir / "file.h"));
    }
}

TEST_F(Streams, WhatAStreamKeepsIsBoundedByThePictureNotByTheHeadersClaim)
{
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "sanitizers need more address space than the limit allows";
#else
    // A 1 x 1 8-bit picture whose header claims 400,000,000 bytes, so that
    // the palette lies that far into the stream, and whose pixel data
    // starts inside the header. Under a 200 MB address space limit the
    // stream must not be kept as it goes by.
    BmpFile f(1, 1, 8);
    f.pixelData = {1, 0, 0, 0};
    Bytes head = f.Build();
    const std::uint32_t size = 400000000, offBits = 54;
    for (int i = 0; i < 4; ++i) {
        head[14 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
        head[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(offBits >> (8 * i));
    }
    ASSERT_TRUE(WriteFile(dir / "head.bmp", head));
    const RunResult r =
        Shell("ulimit -v 200000; { cat head.bmp; head -c 400001100 /dev/zero; } | \"$0\" -q - out.h img");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.h"),
              "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n  0x8, 0x1, 0x1,\n  0x00, \n};");
#endif
}

TEST_F(Streams, RunsOfOneInsideALargeHeaderReadThroughAPipeAsFromAFile)
{
    // An RLE8 picture of runs of one pixel (two bytes a pixel, and an end
    // of line a row) whose pixel data lies inside its info header, before
    // the palette: a stream keeps it for the seek back from the palette,
    // and must keep all of it.
    // More than the reader's 64 KiB buffer holds, so that the stream is
    // read past what the buffer keeps.
    const std::uint32_t width = 250, height = 250;
    Bytes rle;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            rle.insert(rle.end(), {1, static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF)});
        rle.insert(rle.end(), {0, 0});
    }
    rle.insert(rle.end(), {0, 1});
    Bytes file = {'B', 'M'};
    Put32(file, 0);
    Put32(file, 0);
    Put32(file, 54);  // the pixel data right after the 40 bytes of fields
    Put32(file, 40 + static_cast<std::uint32_t>(rle.size()));  // the header claims the pixel data too
    Put32(file, width);
    Put32(file, height);
    Put16(file, 1);
    Put16(file, 8);
    Put32(file, 1);  // RLE8
    for (int i = 0; i < 5; ++i)
        Put32(file, 0);
    file.insert(file.end(), rle.begin(), rle.end());
    for (std::uint32_t i = 0; i < 256; ++i)
        Put32(file, i * 0x010101u);
    ASSERT_TRUE(WriteFile(dir / "runs.bmp", file));
    const RunResult fromFile = RunProgram(kExe, {"-q", "runs.bmp", "file.h", "img"}, dir.path());
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.err, "");
    const RunResult piped = Shell("cat runs.bmp | \"$0\" -q - pipe.h img");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(ReadFile(dir / "pipe.h"), ReadFile(dir / "file.h"));
}

TEST_F(Streams, PreviewHasHelpVersionAndStandardStreams)
{
    const RunResult v = RunProgram(kPreview, {"--version"}, dir.path());
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "1.0.0\n"
                     "bmp332-preview 1.0.0\n"
                     "Copyright (c) 2026 The bmp332 developers\n"
                     "License MIT: <https://opensource.org/licenses/MIT>\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n");
    const RunResult h = RunProgram(kPreview, {"x", "--help"}, dir.path());
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("Usage: " + kPreview + " <header.h> <out.bmp>\n", 0), 0u);
    EXPECT_NE(h.out.find("bmp332-preview(1)"), std::string::npos);
    const RunResult bad = RunProgram(kPreview, {"--bogus", "a", "b"}, dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("bmp332-preview: unrecognized option '--bogus'\n", 0), 0u);

    ASSERT_EQ(Run({"-q", "in.bmp", "h.h", "img"}).status, 0);
    ASSERT_EQ(RunProgram(kPreview, {"h.h", "file.bmp"}, dir.path()).status, 0);
    const RunResult piped = Shell("\"$0\" - - < h.h > pipe.bmp", kPreview);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(ReadFile(dir / "pipe.bmp"), ReadFile(dir / "file.bmp"));
    // A picture to a closed standard output is an error.
    const RunResult closed = Shell("exec \"$0\" h.h - >&-", kPreview);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "bmp332-preview: standard output: cannot write output: Bad file descriptor\n");
}

}  // namespace
