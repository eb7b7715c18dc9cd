// The PNG suite's real files, read from where they lie: every good file
// converts to the header of the BMP that an independent decoder (Python's
// pure png module, through tests/png_reference.py) makes of its samples, in
// every mode; the gamma and colour-space variants give the bytes of the file
// without the chunk; every broken file fails with one line and no output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kSuite = BMP332_PNGSUITE_DIR;
const std::string kPython = "/usr/bin/python3";
const std::string kReference = BMP332_SOURCE_DIR "/tests/png_reference.py";

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kSuite + "/" + folder))
        if (entry.path().extension() == ".png")
            names.push_back(folder + "/" + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool HasSanitizerReport(const std::string& err)
{
    return err.find("runtime error") != std::string::npos || err.find("Sanitizer") != std::string::npos;
}

// The header of a conversion, and what the run said.

// Why the reference decoder cannot run here, or empty.
std::string ReferenceMissing()
{
    TempDir dir;
    const RunResult r = RunProgram(kPython, {"-c", "import png"}, dir.path());
    return r.status == 0
               ? std::string()
               : "the reference decoder needs " + kPython + " with its png module (Debian: python3-png): " + r.err;
}

const std::vector<std::vector<std::string>> kModes = {
    {}, {"--dither"}, {"--transparent=0xE3"}, {"--background=4080c0", "--dither"}};

TEST(PngSuite, EveryGoodFileGivesTheHeaderOfItsReferenceDecoding)
{
    const std::string missing = ReferenceMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    std::vector<std::string> files = Files("basic");
    for (const std::string& folder : {"basic/interlaced", "libpng-tests"}) {
        const std::vector<std::string> more = Files(folder);
        files.insert(files.end(), more.begin(), more.end());
    }
    ASSERT_GT(files.size(), 150u) << "the suite at " << kSuite << " is not whole";
    TempDir dir;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const RunResult reference = RunProgram(kPython, {kReference, kSuite + "/" + file, "ref.bmp"}, dir.path());
        ASSERT_EQ(reference.status, 0) << reference.err;
        for (const auto& options : kModes) {
            SCOPED_TRACE(options.empty() ? "plain" : options.front());
            const Converted png = RunConversion(BMP332_EXE, dir.path(), kSuite + "/" + file, options);
            const Converted bmp = RunConversion(BMP332_EXE, dir.path(), "ref.bmp", options);
            ASSERT_EQ(png.run.status, 0) << png.run.err;
            EXPECT_EQ(png.run.out.rfind("Read png " + kSuite + "/" + file + " width ", 0), 0u) << png.run.out;
            EXPECT_EQ(png.header, bmp.header);
        }
    }
}

TEST(PngSuite, GammaAndColourSpaceChunksChangeNoByte)
{
    // gray-1-1.8.png, gray-1-linear-tRNS.png... against gray-1.png,
    // gray-1-tRNS.png: where both store the same samples (the reference
    // decoder says so), the headers are the same. The palette variants
    // store other palette entries (the suite's script writes them
    // gamma-encoded), so their headers differ as their samples do, which
    // the test above checks.
    const std::string missing = ReferenceMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    int compared = 0;
    TempDir dir;
    for (const std::string& file : Files("libpng-tests")) {
        for (const char* variant : {"-1.8", "-linear", "-sRGB"}) {
            const std::size_t at = file.find(variant);
            if (at == std::string::npos)
                continue;
            const std::string plain = file.substr(0, at) + file.substr(at + std::string(variant).size());
            SCOPED_TRACE(file + " against " + plain);
            for (const std::string* one : {&file, &plain}) {
                const RunResult r = RunProgram(
                    kPython, {kReference, kSuite + "/" + *one, *one == file ? "a.bmp" : "b.bmp"}, dir.path());
                ASSERT_EQ(r.status, 0) << r.err;
            }
            if (ReadFile(dir / "a.bmp") != ReadFile(dir / "b.bmp")) {
                EXPECT_NE(file.find("palette-"), std::string::npos) << "only palettes are stored gamma-encoded";
                continue;
            }
            for (const auto& options : kModes) {
                const Converted a = RunConversion(BMP332_EXE, dir.path(), kSuite + "/" + file, options);
                const Converted b = RunConversion(BMP332_EXE, dir.path(), kSuite + "/" + plain, options);
                ASSERT_EQ(a.run.status, 0) << a.run.err;
                ASSERT_EQ(b.run.status, 0) << b.run.err;
                EXPECT_EQ(a.header, b.header);
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 30);
}

TEST(PngSuite, EveryBrokenFileFailsWithOneLineAndLeavesNoFile)
{
    std::vector<std::string> files = Files("libpng-tests/crashers");
    const std::vector<std::string> badPalettes = Files("libpng-tests/badpal");
    files.insert(files.end(), badPalettes.begin(), badPalettes.end());
    ASSERT_GT(files.size(), 30u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TempDir dir;
        const std::string path = kSuite + "/" + file;
        const RunResult r = RunProgram(BMP332_EXE, {path, "out.h", "img"}, dir.path());
        EXPECT_FALSE(r.signaled);
        EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("bmp332: " + path + ": not a valid PNG file: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(dir.List().empty());
    }
}

}  // namespace
