// What dithering costs in memory beside the store, through the built
// program: a picture of exactly one band keeps its rows' codes and no row
// of errors for a next band.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bitmap/dither.h"
#include "test_image.h"
#include "tool_runner.h"

namespace {

const std::string kExe = BMP332_EXE;
const std::string kTime = "/usr/bin/time";

#ifndef BMP332_SANITIZED
// The peak resident size of a run, in bytes, as GNU time reports it.
long long PeakBytes(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"-f", "%M", "-o", "peak.txt", kExe};
    command.insert(command.end(), args.begin(), args.end());
    const RunResult r = RunProgram(kTime, command, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream peak(dir / "peak.txt");
    long long kib = -1;
    peak >> kib;
    return kib * 1024;
}
#endif

TEST(DitherMemory, APictureOfOneBandKeepsNoRowOfErrors)
{
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory hides the figure";
#else
    if (FindProgram("time").empty() && !std::ifstream(kTime))
        GTEST_SKIP() << "GNU time (" << kTime << ", Debian: time) measures the peak";
    // As many rows as the program's bands (8, or 16 with AVX2), and wide:
    // a row of errors would be 6 bytes a column, the band's codes are 1
    // byte a pixel.
    const std::uint32_t rows = Ditherer(1, 1).BandRows();
    const std::uint32_t width = 1500000;
    TempDir dir;
    BmpFile file(static_cast<std::int32_t>(width), static_cast<std::int32_t>(rows), 24);
    file.pixelData.assign(std::size_t {width} * 3 * rows, 0x5A);
    ASSERT_TRUE(WriteFile(dir / "band.bmp", file.Build()));
    const long long plain = PeakBytes(dir, {"-q", "band.bmp", "/dev/null", "img"});
    const long long dithered = PeakBytes(dir, {"-q", "--dither", "band.bmp", "/dev/null", "img"});
    const long long codes = static_cast<long long>(width) * rows;
    const long long errorRow = 6LL * width;
    // The band's codes bound what dithering adds (it adds less: the plain
    // conversion's row of codes goes); a row of errors, its pages written,
    // is more than the margin.
    EXPECT_LT(dithered - plain, codes) << "dithered " << dithered << " bytes, plain " << plain << ": "
                                       << (dithered - plain - codes) << " beyond the codes, a row of errors is "
                                       << errorRow;
#endif
}

}  // namespace
