// The header the program writes compiles as C and as C++ and holds the
// expected bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bmp_builder.h"
#include "tool_runner.h"

namespace {

const char kProgram[] = "#include <stdio.h>\n"
                        "#include \"picture.h\"\n"
                        "int main(void) {\n"
                        "    for (unsigned i = 0; i < sizeof picture; ++i) printf(\"%02x\", picture[i]);\n"
                        "    printf(\"\\n\");\n"
                        "    return 0;\n"
                        "}\n";

TEST(GeneratedHeader, CompilesAsCAndCxxAndHoldsThePicture)
{
    TempDir dir;
    // 3 x 2 at 24 bits, bottom row first in the file.
    BmpFile f(3, 2, 24);
    f.pixelData = PackRows(24, {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}});
    ASSERT_TRUE(WriteFile(dir / "in.bmp", f.Build()));
    const RunResult run = RunProgram(BMP332_EXE, {"in.bmp", "picture.h", "picture"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(WriteFile(dir / "main.c", Bytes(kProgram, kProgram + sizeof kProgram - 1)));

    // Prologue 8, 2, 3; then the top row (white, black, grey), then red, green, blue.
    const std::string expected = "080203"
                                 "ff0092"
                                 "e01c03\n";
    struct Compiler {
        const char* name;
        std::string command;
    } compilers[] = {
        {"C", std::string("'") + BMP332_C_COMPILER + "' -std=c99 -Wall -Werror -x c main.c -o prog_c"},
        {"C++", std::string("'") + BMP332_CXX_COMPILER + "' -std=c++11 -Wall -Werror -x c++ main.c -o prog_cxx"},
    };
    for (const Compiler& c : compilers) {
        SCOPED_TRACE(c.name);
        const std::string exe = c.name[1] == '+' ? "./prog_cxx" : "./prog_c";
        const RunResult build = RunProgram("/bin/sh", {"-c", c.command}, dir.path());
        ASSERT_EQ(build.status, 0) << build.err;
        const RunResult out = RunProgram(exe, {}, dir.path());
        EXPECT_EQ(out.out, expected);
    }
}

}  // namespace
