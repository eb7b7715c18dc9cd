// The options that shape the header (--attribute, --include, --align,
// --no-prologue, --form), through the built program: what it writes
// compiles as C and as C++ with strict warnings, holds the picture's bytes,
// starts where asked and lies in the section asked; values the header
// cannot take are refused before any file is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "tool_runner.h"

namespace {

const std::string kExe = BMP332_EXE;

// Prints the array's bytes in hexadecimal, then the largest power of two
// (up to 4096) that its address is a multiple of.
const char kProgram[] = "#include <stdint.h>\n"
                        "#include <stdio.h>\n"
                        "#include \"picture.h\"\n"
                        "#if defined(WANT_EXTRA) && !defined(EXTRA_INCLUDED)\n"
                        "#error \"the --include header was not included\"\n"
                        "#endif\n"
                        "int main(void) {\n"
                        "    unsigned i, align = 1;\n"
                        "    uintptr_t address = (uintptr_t)picture;\n"
                        "    for (i = 0; i < sizeof picture; ++i) printf(\"%02x\", picture[i]);\n"
                        "    while (align < 4096 && address % (align * 2u) == 0) align *= 2;\n"
                        "    printf(\" %u\\n\", align);\n"
                        "    return 0;\n"
                        "}\n";

// The attribute options place the array here, and the symbol table is searched for the same name
// afterwards, so both sides must use this constant.
const char kSection[] = ".bmp332_pixels";

// One set of options and what must hold for the array. `align` is a lower bound: an array may land
// on a stricter address by chance, so 1 means that nothing was asked.
struct OptionCase {
    const char* name;
    std::vector<std::string> options;
    bool prologue;
    unsigned align;
    bool section;  // the array lies in kSection
    bool extra;  // "extra.h" is included
};

// "attribute" passes two attributes and checks the effect of both, the section and the alignment
// of 2, so losing either one fails. "all" joins the options to show that they do not disturb each
// other.
const OptionCase kOptionCases[] = {
    {"none", {}, true, 1, false, false},
    {"attribute",
     {std::string("--attribute=__attribute__((section(\"") + kSection + "\")))",
      "--attribute=__attribute__((aligned(2)))"},
     true,
     2,
     true,
     false},
    {"include", {"--include=stddef.h", "--include=\"extra.h\""}, true, 1, false, true},
    {"align", {"--align=64"}, true, 64, false, false},
    {"no-prologue", {"--no-prologue"}, false, 1, false, false},
    {"all",
     {std::string("--attribute=__attribute__((section(\"") + kSection + "\")))", "--include=<stddef.h>",
      "--include=\"extra.h\"", "--align=256", "--no-prologue"},
     false,
     256,
     true,
     true},
};

// A way of writing the array. Whether `options` is empty also decides the output file's name and
// how many sources are compiled.
struct Mode {
    const char* name;
    std::vector<std::string> options;  // empty: the plain header
    bool cxx;  // also compiled as C++
};

const Mode kModes[] = {
    {"plain", {}, true},
    {"declaration, auto form", {"--declaration=picture.h"}, true},
    {"declaration, strings", {"--declaration=picture.h", "--form=strings"}, false},
    {"declaration, list", {"--declaration=picture.h", "--form=list"}, true},
};

// A compiler to try. `command` holds the path in single quotes for the shell, then the flags;
// `name` is more than a label, since the test compares it with "clang C11" to drop a flag.
struct Compiler {
    std::string name;
    std::string command;
    bool cxx;
    // The target's objcopy and objdump, for a compiler whose programs do
    // not run here: its objects are read instead. Empty: linked and run.
    std::string binutils;
};

// Starts with a space because it is appended straight to a command. -Werror turns a warning into a
// failed build.
const std::string kWarnings = " -Wall -Wextra -Wpedantic -Werror";

// The build's compilers, and Clang and arm-none-eabi-gcc where installed
// (CI asks for them with BMP332_REQUIRE_COMPILERS).
std::vector<Compiler> Compilers(std::string& missing)
{
    // The sources end in .c even when compiled as C++, so -x names the language. It applies to the
    // files that follow it, object files too, which is why linking is a separate command without
    // these flags.
    std::vector<Compiler> list = {
        {"C11", std::string("'") + BMP332_C_COMPILER + "' -std=c11" + kWarnings + " -x c", false, ""},
        {"C99", std::string("'") + BMP332_C_COMPILER + "' -std=c99" + kWarnings + " -x c", false, ""},
        {"C++11", std::string("'") + BMP332_CXX_COMPILER + "' -std=c++11" + kWarnings + " -x c++", true, ""},
        // No alignas before C++11: the alignment comes from GCC's attribute.
        {"C++98", std::string("'") + BMP332_CXX_COMPILER + "' -std=c++98" + kWarnings + " -x c++", true, ""},
    };
    // Clang counts as present when both drivers are found; with one of them missing, neither is
    // used.
    const std::string clang = FindProgram("clang"), clangxx = FindProgram("clang++");
    const std::string arm = FindProgram("arm-none-eabi-gcc");
    if (!clang.empty() && !clangxx.empty()) {
        list.push_back({"clang C11", "'" + clang + "' -std=c11" + kWarnings + " -x c", false, ""});
        list.push_back({"clang++ C++11", "'" + clangxx + "' -std=c++11" + kWarnings + " -x c++", true, ""});
    } else {
        // Each name is added with a space before it, so that the failure message can print
        // `missing` right after its colon.
        missing += " clang";
    }
    if (!arm.empty()) {
        list.push_back({"arm-none-eabi-gcc", "'" + arm + "' -mcpu=cortex-m3 -mthumb -O2 -std=c11" + kWarnings + " -x c",
                        false, "arm-none-eabi-"});
        // The C++ driver is not looked up: its path is the C driver's with the last three letters
        // exchanged, so ".../arm-none-eabi-gcc" gives ".../arm-none-eabi-g++".
        list.push_back({"arm-none-eabi-g++",
                        "'" + arm.substr(0, arm.size() - 3) +
                            "g++' -mcpu=cortex-m3 -mthumb -O2 "
                            "-std=c++11" +
                            kWarnings + " -x c++",
                        true, "arm-none-eabi-"});
    } else {
        missing += " arm-none-eabi-gcc";
    }
    return list;
}

// The bytes of an object's section in hexadecimal, and its alignment.
std::string SectionBytes(const std::string& dir, const std::string& binutils, const std::string& object,
                         const std::string& section, unsigned& align)
{
    // objcopy writes the section's raw contents to section.bin, and od prints them without
    // addresses. Its -v matters: without it, repeated lines would be shortened to an asterisk. The
    // status is not looked at here; a failed step shows as bytes that differ from the expected
    // ones.
    const RunResult copy = RunProgram("/bin/sh",
                                      {"-c", binutils + "objcopy -O binary --only-section=" + section + " " + object +
                                                 " section.bin && od -An -v -tx1 section.bin | tr -d ' \\n'"},
                                      dir);
    // The seventh column of objdump -h is the alignment, written as a power such as 2**8. The
    // spaces around the name in the grep keep out longer names such as .rodata.str1.4.
    const RunResult headers = RunProgram(
        "/bin/sh", {"-c", binutils + "objdump -h " + object + " | grep ' " + section + " ' | awk '{print $7}'"}, dir);
    align = 0;
    // "2**8" gives 1 << 8 = 256. If the section is not found, the alignment stays 0, which is
    // below the least value a case asks for, so the caller's check fails.
    if (headers.out.rfind("2**", 0) == 0)
        align = 1u << std::stoul(headers.out.substr(3));
    return copy.out;
}

// A 3 x 2 24-bit picture in.bmp (the bottom row first, as the file holds
// it) and the program that prints an array's bytes, main.c.
void WritePictureAndProgram(const TempDir& dir, const std::vector<std::uint32_t>& bottom,
                            const std::vector<std::uint32_t>& top)
{
    // PackRows gets the bottom row first, while the converter writes the top row first, so the two
    // rows come out in the opposite order.
    BmpFile f(3, 2, 24);
    f.pixelData = PackRows(24, {bottom, top});
    ASSERT_TRUE(WriteFile(dir / "in.bmp", f.Build()));
    // The last character of the array is the string's terminating null, which must not go into the
    // source file.
    ASSERT_TRUE(WriteFile(dir / "main.c", Bytes(kProgram, kProgram + sizeof kProgram - 1)));
}

TEST(HeaderOptions, EachOptionCompilesInEveryModeWithThePicturesBytesAlignmentAndSection)
{
    // The combinations share this folder and write the same file names, so each conversion must be
    // compiled and checked before the next one replaces its output.
    TempDir dir;
    WritePictureAndProgram(dir, {0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080});
    const std::string extra = "#define EXTRA_INCLUDED 1\n";
    ASSERT_TRUE(WriteFile(dir / "extra.h", Bytes(extra.begin(), extra.end())));
    // The top row (white, black, grey), then red, green, blue.
    const std::string pixels = "ff0092"
                               "e01c03";
    // Grey 0x80 keeps its top three bits for red and green (100) and its top two for blue (10):
    // 10010010 is 0x92. Red, green and blue fill their own bits: 0xe0, 0x1c and 0x03.
    std::string missing;
    const std::vector<Compiler> compilers = Compilers(missing);
    // Without the variable the test goes on with the compilers it has. Being set is enough; its
    // value is not read.
    if (!missing.empty() && std::getenv("BMP332_REQUIRE_COMPILERS") != nullptr)
        FAIL() << "not installed, and BMP332_REQUIRE_COMPILERS asks for them:" << missing;

    for (const OptionCase& option : kOptionCases) {
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(option.name) + " / " + mode.name);
            // With a declaration, picture.h declares the array and picture.c defines it. Without
            // one, picture.h holds the definition itself. main.c includes picture.h in both cases,
            // so it needs no change.
            const bool declare = !mode.options.empty();
            std::vector<std::string> args = mode.options;
            args.insert(args.end(), option.options.begin(), option.options.end());
            args.insert(args.end(), {"-q", "in.bmp", declare ? "picture.c" : "picture.h", "picture"});
            const RunResult run = RunProgram(kExe, args, dir.path());
            ASSERT_EQ(run.status, 0) << run.err;
            ASSERT_EQ(run.err, "");

            for (const Compiler& compiler : compilers) {
                if (compiler.cxx && !mode.cxx)
                    continue;
                SCOPED_TRACE(compiler.name);
                // The prologue is three bytes: 8 bits, height 2, width 3. Without it the array
                // starts at the first pixel.
                const std::string expected = (option.prologue ? "080203" : "") + pixels;
                if (!compiler.binutils.empty()) {
                    // The definition's object: its bytes and alignment in the
                    // section it was placed in.
                    const std::string source = declare ? "picture.c" : "main.c";
                    // Compiled but not linked, as the program could not run here. Standard error
                    // is joined to the output, so `build.out` also shows warnings.
                    const RunResult build = RunProgram("/bin/sh",
                                                       {"-c", compiler.command + " -c " + source + " -o target.o" +
                                                                  (option.extra ? " -DWANT_EXTRA" : "") + " 2>&1"},
                                                       dir.path());
                    ASSERT_EQ(build.status, 0) << build.out;
                    EXPECT_EQ(build.out, "") << "no warning";
                    unsigned align = 0;
                    // The whole section is compared, not just the array's part of it, so nothing
                    // else may lie in it, .rodata included.
                    EXPECT_EQ(SectionBytes(dir.path(), compiler.binutils, "target.o",
                                           option.section ? kSection : ".rodata", align),
                              expected);
                    EXPECT_GE(align, option.align);
                    continue;
                }
                // The plain header ends without a line end, as it always has;
                // Clang's -Wpedantic warns about that in C (not in C++).
                std::string cc = compiler.command;
                // 11 is the length of " -Wpedantic" with its leading space. The flag must be in
                // kWarnings: if find() came back empty-handed, replace() would throw.
                if (!declare && compiler.name == "clang C11")
                    cc.replace(cc.find(" -Wpedantic"), 11, "");
                std::string command = cc + (option.extra ? " -DWANT_EXTRA" : "") + " -c main.c -o main.o";
                // The C++ driver links in either language, so C and C++ objects take the same
                // command. WANT_EXTRA makes main.c stop with an error if extra.h did not reach it
                // through picture.h.
                if (declare)
                    command += " && " + cc + " -c picture.c -o picture.o && '" + BMP332_CXX_COMPILER +
                               "' main.o picture.o -o prog";
                else
                    command += " && '" + std::string(BMP332_CXX_COMPILER) + "' main.o -o prog";
                const RunResult build = RunProgram("/bin/sh", {"-c", command}, dir.path());
                ASSERT_EQ(build.status, 0) << build.err;
                EXPECT_EQ(build.err, "") << "no warning";

                const RunResult out = RunProgram(dir / "prog", {}, dir.path());
                // The program prints one line such as "080203ff0092e01c03 64": the bytes before
                // the space, the alignment after it.
                const std::string bytes = out.out.substr(0, out.out.find(' '));
                const unsigned align = static_cast<unsigned>(std::stoul(out.out.substr(out.out.find(' ') + 1)));
                EXPECT_EQ(bytes, expected);
                EXPECT_GE(align, option.align);

                // The section of the array's definition.
                const RunResult symbols = RunProgram(
                    "/bin/sh",
                    {"-c", std::string("objdump -t ") + (declare ? "picture.o" : "main.o") + " | grep picture"},
                    dir.path());
                // Checked both ways: the section's name must appear when it was asked for and must
                // be absent otherwise.
                EXPECT_EQ(symbols.out.find(kSection) != std::string::npos, option.section) << symbols.out;
            }
        }
    }
}

TEST(HeaderOptions, StringLiteralsAreNotUsedUnderAnotherExecutionCharacterSet)
{
    // GCC reads string literals in its execution character set: under
    // EBCDIC their plain characters would be other bytes.
    TempDir dir;
    // 0x414141 becomes 0x49 and 0x202020 becomes 0x24, the ASCII codes of "I" and "$". Such bytes
    // can stand as plain characters in a string literal, and EBCDIC gives those characters other
    // codes.
    WritePictureAndProgram(dir, {0x414141, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x202020, 0x808080});
    const std::string cc = std::string("'") + BMP332_C_COMPILER + "' -fexec-charset=EBCDIC-US -Wall -Wextra -Werror";
    ASSERT_TRUE(WriteFile(dir / "probe.c", Bytes {'i', 'n', 't', ' ', 'x', ';', '\n'}));
    // An otherwise harmless source shows whether the compiler knows the option, so that a compiler
    // without it skips the test instead of failing it.
    const RunResult probe = RunProgram("/bin/sh", {"-c", cc + " -c probe.c -o probe.o 2>&1"}, dir.path());
    if (probe.status != 0)
        GTEST_SKIP() << "the C compiler takes no -fexec-charset=EBCDIC-US: " << probe.out;

    ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=picture.h", "--form=strings", "in.bmp", "picture.c", "picture"},
                         dir.path())
                  .status,
              0);
    const RunResult strings = RunProgram("/bin/sh", {"-c", cc + " -c picture.c -o picture.o 2>&1"}, dir.path());
    // Failing is not enough: the message must be there too, or a build broken for another reason
    // would pass.
    EXPECT_NE(strings.status, 0);
    EXPECT_NE(strings.out.find("need an ASCII execution character set; convert with --form=list"), std::string::npos)
        << strings.out;

    // The automatic form falls back to the list, whose numbers mean the
    // same in any character set.
    ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=picture.h", "in.bmp", "picture.c", "picture"}, dir.path()).status,
              0);
    // Only picture.c is compiled under EBCDIC. main.c keeps the usual character set, so its printf
    // formats and output stay readable.
    const RunResult build =
        RunProgram("/bin/sh",
                   {"-c", cc + " -c picture.c -o picture.o && " + std::string("'") + BMP332_C_COMPILER +
                              "' -c main.c -o main.o && '" + BMP332_C_COMPILER + "' main.o picture.o -o prog 2>&1"},
                   dir.path());
    ASSERT_EQ(build.status, 0) << build.out;
    const RunResult out = RunProgram(dir / "prog", {}, dir.path());
    EXPECT_EQ(out.out.substr(0, out.out.find(' ')), "080203"
                                                    "ff2492"
                                                    "491c03");
}

// `message` leaves out the "bmp332: " in front and the line end, which the check adds. Comparing
// the whole of standard error then also proves that nothing else was printed.
struct BadValue {
    std::vector<std::string> options;
    std::string message;
};

TEST(HeaderOptions, ValuesTheHeaderCannotTakeAreRefusedWithOneLineAndNoFile)
{
    TempDir dir;
    BmpFile f(2, 2, 24);
    f.pixelData = PackRows(24, {{1, 2}, {3, 4}});
    ASSERT_TRUE(WriteFile(dir / "in.bmp", f.Build()));
    std::vector<BadValue> cases;
    // Alignments that are no power of two from 1 to 4096, or no number.
    for (const char* align : {"3", "0", "8192", "x", "-4", "4294967300"}) {
        const std::string value = align;
        cases.push_back(
            {{"--align=" + value}, "invalid --align value '" + value + "': it must be a power of two from 1 to 4096"});
    }
    // The second case puts a good attribute before the bad one, so checking just the first would
    // not do. "--form=fast" comes with a declaration, since --form without one is refused for
    // another reason, as the last case shows.
    cases.insert(
        cases.end(),
        {
            {{"--attribute="}, "invalid --attribute: it is empty"},
            {{"--attribute=PROGMEM", "--attribute=a\nb"}, "invalid --attribute: it holds a control character"},
            {{"--include="}, "invalid --include: it is empty"},
            {{"--include=a\rb.h"}, "invalid --include: it holds a control character"},
            {{"--include=<a.h"}, "invalid --include: '<a.h' cannot stand in an #include line"},
            {{"--include=\"a.h"}, "invalid --include: '\"a.h' cannot stand in an #include line"},
            {{"--include=\"a\"b.h\""}, "invalid --include: '\"a\"b.h\"' cannot stand in an #include line"},
            {{"--include=a>b.h"}, "invalid --include: 'a>b.h' cannot stand in an #include line"},
            {{"--include=<>"}, "invalid --include: '<>' cannot stand in an #include line"},
            {{"--declaration=d.h", "--form=fast"}, "invalid --form value 'fast': it must be auto, strings or list"},
            {{"--form=list"}, "--form needs --declaration: it shapes the definition that goes with the declaration"},
        });
    for (const BadValue& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.bmp", "out.h", "img"});
        const RunResult r = RunProgram(kExe, args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("bmp332: ") + c.message + "\n");
        // The full listing is compared, so neither out.h, d.h nor a temporary file may stay
        // behind. The cases share the folder, and a leftover would fail the later ones as well.
        EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
    }
}

TEST(HeaderOptions, NoPrologueOnAPictureWithoutPixelsIsRefused)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", BmpFile(0, 3, 24).Build()));
    const RunResult r = RunProgram(kExe, {"--no-prologue", "in.bmp", "out.h", "img"}, dir.path());
    // The options are valid here and the picture is what cannot be converted, hence status 1,
    // where a bad option value gives 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "bmp332: in.bmp: the picture has no pixels, and with --no-prologue the array would be "
                     "empty, which C does not allow\n");
    EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});
}

// Compares the file's exact text for a picture one row high, red then blue: prologue 0x8, 0x1, 0x2
// and pixels 0xe0, 0x03. Attributes stand in the order given between the brackets and the equals
// sign, a bare include name gets angle brackets, and --align=1 adds nothing. The text ends at "};"
// without a line end.
TEST(HeaderOptions, PlainHeaderTextOfEachOption)
{
    TempDir dir;
    BmpFile f(2, 1, 24);
    f.pixelData = PackRows(24, {{0xFF0000, 0x0000FF}});
    ASSERT_TRUE(WriteFile(dir / "in.bmp", f.Build()));
    struct Case {
        std::vector<std::string> options;
        const char* text;
    } cases[] = {
        {{"--attribute=PROGMEM", "--attribute=A(1)"},
         "/* header format : Bits Height Width */\nconst unsigned char img[] PROGMEM A(1) = {\n"
         "  0x8, 0x1, 0x2,\n  0xe0, 0x03, \n};"},
        {{"--include=avr/pgmspace.h", "--include=\"board.h\""},
         "/* header format : Bits Height Width */\n#include <avr/pgmspace.h>\n#include \"board.h\"\n"
         "const unsigned char img[] = {\n  0x8, 0x1, 0x2,\n  0xe0, 0x03, \n};"},
        {{"--no-prologue"},
         "/* header format : Pixels, no prologue */\nconst unsigned char img[] = {\n  0xe0, 0x03, \n};"},
        {{"--align=1"},
         "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n  0x8, 0x1, 0x2,\n  0xe0, 0x03, "
         "\n};"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", "in.bmp", "out.h", "img"});
        const RunResult r = RunProgram(kExe, args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "out.h"), c.text);
    }
}

}  // namespace
