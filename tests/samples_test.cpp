// The sample pictures in the repository are what their program writes.
#include <gtest/gtest.h>

#include <string>

#include "bmp_builder.h"
#include "tool_runner.h"

namespace {

TEST(Samples, TheRepositorysPicturesAreThoseTheirProgramWrites)
{
    TempDir dir;
    const RunResult r = RunProgram(BMP332_MAKE_SAMPLES_EXE, {dir.path()}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // In the order List must return them; comparing the whole list also catches a picture the
    // program writes beyond these.
    const std::vector<std::string> names = {"panel-320x240.bmp", "sunset-100x60.bmp", "sunset.bmp"};
    EXPECT_EQ(dir.List(), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string committed = ReadFile(std::string(BMP332_SOURCE_DIR) + "/samples/" + name);
        ASSERT_FALSE(committed.empty());
        // EXPECT_TRUE on the comparison keeps the pictures' binary bytes out of the failure
        // message, which EXPECT_EQ would print.
        EXPECT_TRUE(ReadFile(dir / name) == committed);
    }
}

}  // namespace
