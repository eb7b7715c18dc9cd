// The BMP Suite's real-world images: every good file converts, no
// questionable or bad file crashes the program or leaves a stray file, and
// files that show the same picture decode to the same pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bmp_builder.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kSuite = BMP332_BMPSUITE_DIR;

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kSuite + "/" + folder))
        if (entry.path().extension() == ".bmp")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Checks that a header is whole: the comment, the declaration, the
// prologue 8, height, width of the report line, then height rows of width
// elements each, and the closing line.
void ExpectWholeHeader(const std::string& report, const std::string& text)
{
    unsigned width = 0, height = 0, bits = 0;
    ASSERT_EQ(std::sscanf(report.c_str() + report.find(" width "), " width %u height %u bm %u", &width, &height, &bits),
              3)
        << report;
    const std::string top = "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n";
    ASSERT_EQ(text.compare(0, top.size(), top), 0) << text.substr(0, 200);
    char prologue[64];
    std::snprintf(prologue, sizeof prologue, "  0x8, 0x%x, 0x%x,", height, width);
    EXPECT_EQ(text.compare(top.size(), std::strlen(prologue), prologue), 0);
    // Every row: "\n  " and width elements of "0xNN, ".
    const std::size_t rows = top.size() + std::strlen(prologue);
    EXPECT_EQ(text.size(), rows + std::size_t {height} * (3 + std::size_t {width} * 6) + 3);
    EXPECT_EQ(text.substr(text.size() - 3), "\n};");
}

bool HasSanitizerReport(const std::string& err)
{
    return err.find("runtime error") != std::string::npos || err.find("Sanitizer") != std::string::npos;
}

void ConvertFolder(const std::string& folder, bool mustSucceed)
{
    const auto names = Files(folder);
    ASSERT_FALSE(names.empty()) << "no images in " << kSuite << "/" << folder;
    for (const std::string& name : names) {
        SCOPED_TRACE(folder + "/" + name);
        TempDir dir;
        const RunResult r = RunProgram(BMP332_EXE, {kSuite + "/" + folder + "/" + name, "out.h", "img"}, dir.path());
        EXPECT_FALSE(r.signaled);
        EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
        if (mustSucceed) {
            EXPECT_EQ(r.status, 0) << r.err;
            if (r.status == 0)
                ExpectWholeHeader(r.out, ReadFile(dir / "out.h"));
        } else {
            EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err;
        }
        const std::vector<std::string> left =
            r.status == 0 ? std::vector<std::string> {"out.h"} : std::vector<std::string> {};
        EXPECT_EQ(dir.List(), left);
    }
}

TEST(BmpSuite, EveryGoodFileConverts)
{
    ConvertFolder("g", true);
}
TEST(BmpSuite, QuestionableFilesConvertOrAreRefusedCleanly)
{
    ConvertFolder("q", false);
}
TEST(BmpSuite, BadFilesConvertOrAreRefusedCleanly)
{
    ConvertFolder("b", false);
}

// Red, green and blue of every pixel, top row first.
std::vector<std::uint8_t> Picture(const std::string& path)
{
    CBitmap image(path);
    EXPECT_FALSE(image.error) << path << ": " << Describe(image.error);
    std::vector<std::uint8_t> rgb;
    const std::uint32_t w = image.Width(), h = image.Height();
    for (std::uint32_t i = 0; i < h; ++i) {
        const std::uint32_t r = image.IsTopDown() ? i : h - 1 - i;
        for (std::uint32_t c = 0; c < w; ++c)
            rgb.insert(rgb.end(), image.pixels + 4 * (std::size_t(r) * w + c),
                       image.pixels + 4 * (std::size_t(r) * w + c) + 3);
    }
    return rgb;
}

TEST(BmpSuite, EncodingsOfOnePictureDecodeToTheSamePixels)
{
    const std::vector<std::vector<std::string>> groups = {
        {"pal8", "pal8-0", "pal8os2", "pal8v4", "pal8v5", "pal8rle", "pal8topdown"},
        {"rgb24", "rgb32", "rgb32bf", "rgb32bfdef"},
        {"pal4", "pal4rle"},
        {"rgb16", "rgb16bfdef"},
    };
    for (const auto& group : groups) {
        const auto reference = Picture(kSuite + "/g/" + group[0] + ".bmp");
        ASSERT_FALSE(reference.empty());
        for (std::size_t i = 1; i < group.size(); ++i)
            EXPECT_EQ(Picture(kSuite + "/g/" + group[i] + ".bmp"), reference) << group[i] << " vs " << group[0];
    }
}

}  // namespace
