// The headers compile without a warning, with the picture's bytes, under
// the C compilers of 8-bit machines and host tools beside GCC and Clang:
// SDCC for the Z80, the STM8 and the 8051, and TCC. Each runs when it is
// installed and says so when it is not; with BMP332_REQUIRE_COMPILERS set
// (as CI sets it) a missing compiler fails instead.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "tool_runner.h"

namespace {

const std::string kExe = BMP332_EXE;

// The header the --include option names; the attribute is its macro, as a
// board header defines a placement for the compilers that have one.
const char kBoard[] = "#define BOARD_INCLUDED 1\n"
                      "#define PICTURE_PLACE\n";

const char kSdccMain[] = "#include \"picture.h\"\n"
                         "#if defined(WANT_BOARD) && !defined(BOARD_INCLUDED)\n"
                         "#error \"the --include header was not included\"\n"
                         "#endif\n"
                         "unsigned char sink;\n"
                         "void main(void) { sink = picture[0]; }\n";

const char kTccMain[] = "#include <stdio.h>\n"
                        "#include \"picture.h\"\n"
                        "#if defined(WANT_BOARD) && !defined(BOARD_INCLUDED)\n"
                        "#error \"the --include header was not included\"\n"
                        "#endif\n"
                        "int main(void) {\n"
                        "    unsigned i;\n"
                        "    for (i = 0; i < sizeof picture; ++i) printf(\"%02x\", picture[i]);\n"
                        "    return 0;\n"
                        "}\n";

// A 3 x 2 picture: its plain header's bytes, and without the prologue.
const std::string kWithPrologue = "080203"
                                  "ff0092"
                                  "e01c03";
const std::string kPixels = "ff0092"
                            "e01c03";

struct Variant {
    const char* name;
    std::vector<std::string> options;  // none: the plain header
    bool pair;
    bool board;
    bool prologue;
};

const Variant kVariants[] = {
    {"plain", {}, false, false, true},
    {"plain with the options",
     {"--attribute=PICTURE_PLACE", "--include=\"board.h\"", "--no-prologue"},
     false,
     true,
     false},
    {"pair", {"--declaration=picture.h"}, true, false, true},
    {"pair, strings", {"--declaration=picture.h", "--form=strings"}, true, false, true},
    {"pair, list", {"--declaration=picture.h", "--form=list"}, true, false, true},
    {"pair with the options",
     {"--declaration=picture.h", "--attribute=PICTURE_PLACE", "--include=\"board.h\"", "--include=stddef.h",
      "--no-prologue"},
     true,
     true,
     false},
};

// Skips when the compiler is not installed, or fails when CI asks for
// every compiler.
#define REQUIRE_COMPILER(path, name)                                                                                   \
    if ((path).empty()) {                                                                                              \
        if (std::getenv("BMP332_REQUIRE_COMPILERS") != nullptr)                                                        \
            FAIL() << name << " is not installed, and BMP332_REQUIRE_COMPILERS asks for it";                           \
        GTEST_SKIP() << name << " is not installed (Debian: apt-get install " << name << ")";                          \
    }

void WriteText(const TempDir& dir, const std::string& name, const std::string& text)
{
    ASSERT_TRUE(WriteFile(dir / name, Bytes(text.begin(), text.end())));
}

void WritePicture(const TempDir& dir)
{
    BmpFile f(3, 2, 24);
    f.pixelData = PackRows(24, {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}});
    ASSERT_TRUE(WriteFile(dir / "in.bmp", f.Build()));
    WriteText(dir, "board.h", kBoard);
}

RunResult Convert(const TempDir& dir, const Variant& v)
{
    std::vector<std::string> args = v.options;
    args.insert(args.end(), {"-q", "in.bmp", v.pair ? "picture.c" : "picture.h", "picture"});
    return RunProgram(kExe, args, dir.path());
}

RunResult Shell(const TempDir& dir, const std::string& command)
{
    return RunProgram("/bin/sh", {"-c", command + " 2>&1"}, dir.path());
}

// The address of `symbol` in an SDCC map file: the hexadecimal number
// before it on its line ("     00008024  _picture    picture", or with a
// "C:" in front for the 8051's code memory); ULONG_MAX when it is not there.
unsigned long MapAddress(const std::string& map, const std::string& symbol)
{
    std::size_t at = 0;
    while ((at = map.find(" " + symbol + " ", at)) != std::string::npos) {
        std::size_t end = at;
        while (end > 0 && map[end - 1] == ' ')
            --end;
        std::size_t begin = end;
        while (begin > 0 && std::isxdigit(static_cast<unsigned char>(map[begin - 1])))
            --begin;
        if (end - begin == 8)
            return std::stoul(map.substr(begin, 8), nullptr, 16);
        at += symbol.size();
    }
    return ULONG_MAX;
}

// The bytes `size` long at `address` of an Intel HEX file, in hexadecimal;
// empty where the file does not hold them all.
std::string HexBytes(const std::string& ihx, unsigned long address, std::size_t size)
{
    std::map<unsigned long, unsigned> memory;
    unsigned long base = 0;
    std::size_t at = 0;
    while ((at = ihx.find(':', at)) != std::string::npos) {
        auto byte = [&](std::size_t k) {
            return static_cast<unsigned>(std::stoul(ihx.substr(at + 1 + 2 * k, 2), nullptr, 16));
        };
        const unsigned count = byte(0), type = byte(3);
        const unsigned long offset = byte(1) << 8 | byte(2);
        if (type == 0) {
            for (unsigned k = 0; k < count; ++k)
                memory[base + offset + k] = byte(4 + k);
        } else if (type == 4) {
            base = static_cast<unsigned long>(byte(4) << 8 | byte(5)) << 16;
        }
        at += 1;
    }
    std::string out;
    for (std::size_t k = 0; k < size; ++k) {
        const auto it = memory.find(address + k);
        if (it == memory.end())
            return {};
        char text[3];
        std::snprintf(text, sizeof text, "%02x", it->second);
        out += text;
    }
    return out;
}

// SDCC, found; a folder with the picture, board.h and the program.
class Sdcc : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdcc = FindProgram("sdcc");
        REQUIRE_COMPILER(sdcc, "sdcc");
        WritePicture(dir);
        WriteText(dir, "main.c", kSdccMain);
    }
    std::string sdcc;
    TempDir dir;
};

TEST_F(Sdcc, TakesEveryHeaderSilentlyWithThePicturesBytesOnEachPort)
{
    for (const char* port : {"z80", "stm8", "mcs51"}) {
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(std::string(port) + ", " + v.name);
            Shell(dir, "rm -f *.rel *.ihx *.map *.asm *.lst *.sym *.lk *.noi *.mem *.rst");
            const RunResult run = Convert(dir, v);
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string cc = "'" + sdcc + "' -m" + port + " --Werror" + (v.board ? " -DWANT_BOARD" : "");
            const std::string command =
                v.pair ? cc + " -c picture.c -o picture.rel && " + cc + " main.c picture.rel" : cc + " main.c";
            const RunResult build = Shell(dir, command);
            ASSERT_EQ(build.status, 0) << build.out;
            EXPECT_EQ(build.out, "") << "no warning";

            // The array's address from the map, its bytes from the image.
            const std::string map = ReadFile(dir / "main.map");
            const unsigned long address = MapAddress(map, "_picture");
            ASSERT_NE(address, ULONG_MAX) << map;
            const std::string& expected = v.prologue ? kWithPrologue : kPixels;
            EXPECT_EQ(HexBytes(ReadFile(dir / "main.ihx"), address, expected.size() / 2), expected);
        }
    }
}

TEST_F(Sdcc, StopsAnAlignedPictureWithAnErrorNamingTheOption)
{
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "plain");
        const Variant v {"aligned",
                         pair ? std::vector<std::string> {"--declaration=picture.h", "--align=4"}
                              : std::vector<std::string> {"--align=4"},
                         pair, false, true};
        ASSERT_EQ(Convert(dir, v).status, 0);
        const RunResult build = Shell(dir, "'" + sdcc + "' -mstm8 --Werror -c " + (pair ? "picture.c" : "main.c"));
        EXPECT_NE(build.status, 0);
        EXPECT_NE(build.out.find("#error \"bmp332 --align=4: this compiler cannot align the array"), std::string::npos)
            << build.out;
        EXPECT_EQ(build.out.find("error 216"), std::string::npos) << "no error about the alignment value";
    }
}

TEST_F(Sdcc, AddHeaderBuildsAProgramForStm8AndZ80)
{
    for (const char* port : {"stm8", "z80"}) {
        SCOPED_TRACE(port);
        TempDir build;
        const RunResult configure =
            RunProgram(BMP332_CMAKE_COMMAND,
                       {"-S", BMP332_SOURCE_DIR "/tests/sdcc_project", "-B", build.path(),
                        "-DCMAKE_TOOLCHAIN_FILE=" BMP332_SOURCE_DIR "/tests/sdcc_project/sdcc.cmake",
                        std::string("-DSDCC_PORT=") + port, "-DBMP332_SOURCE_DIR=" BMP332_SOURCE_DIR,
                        "-DBMP332_EXECUTABLE=" + kExe, "-DIMAGE=" + dir / "in.bmp"},
                       build.path());
        ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
        const RunResult compile = RunProgram(BMP332_CMAKE_COMMAND, {"--build", "."}, build.path());
        ASSERT_EQ(compile.status, 0) << compile.out << compile.err;
        EXPECT_EQ(compile.err, "");
        EXPECT_EQ(compile.out.find("warning"), std::string::npos) << compile.out;

        // Objects of SDCC's kind, and a linked image holding both arrays.
        const RunResult objects = Shell(build, "find . -name '*.rel' | sort");
        EXPECT_NE(objects.out.find("picture.c.rel"), std::string::npos) << objects.out;
        EXPECT_NE(objects.out.find("pixels.c.rel"), std::string::npos) << objects.out;
        // SDCC gets the string literals, the form C compilers read fastest,
        // with no braced list for it to read past.
        const RunResult definitions = Shell(build, "find . -name 'picture.c' -path '*bmp332_headers*'");
        const std::string definition = ReadFile(build / definitions.out.substr(0, definitions.out.find('\n')));
        EXPECT_NE(definition.find("#pragma disable_warning 147"), std::string::npos) << definitions.out;
        EXPECT_EQ(definition.find("= {"), std::string::npos) << "a braced list";
        const std::string map = ReadFile(build / "app.map");
        const std::string ihx = ReadFile(build / "app.ihx");
        ASSERT_FALSE(ihx.empty()) << "no app.ihx";
        ASSERT_NE(MapAddress(map, "_picture"), ULONG_MAX) << map;
        EXPECT_EQ(HexBytes(ihx, MapAddress(map, "_picture"), 9), kWithPrologue);
        ASSERT_NE(MapAddress(map, "_pixels"), ULONG_MAX) << map;
        EXPECT_EQ(HexBytes(ihx, MapAddress(map, "_pixels"), 6), kPixels);
    }
}

TEST(OtherCompilers, TccTakesEveryHeaderSilentlyWithThePicturesBytes)
{
    const std::string tcc = FindProgram("tcc");
    REQUIRE_COMPILER(tcc, "tcc");
    TempDir dir;
    WritePicture(dir);
    WriteText(dir, "main.c", kTccMain);
    std::vector<Variant> variants(std::begin(kVariants), std::end(kVariants));
    // TCC takes GCC's attributes and aligns.
    variants.push_back(
        {"pair with an attribute and --align",
         {"--declaration=picture.h", "--attribute=__attribute__((section(\".bmp332_pixels\")))", "--align=16"},
         true,
         false,
         true});
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const RunResult run = Convert(dir, v);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string cc = "'" + tcc + "' -Wall -Werror" + (v.board ? " -DWANT_BOARD" : "");
        const std::string command = v.pair ? cc + " -c picture.c -o picture.o && " + cc + " -c main.c -o main.o && " +
                                                 cc + " main.o picture.o -o prog"
                                           : cc + " main.c -o prog";
        const RunResult build = Shell(dir, command);
        ASSERT_EQ(build.status, 0) << build.out;
        EXPECT_EQ(build.out, "") << "no warning";
        EXPECT_EQ(RunProgram(dir / "prog", {}, dir.path()).out, v.prologue ? kWithPrologue : kPixels);
    }
}

// The definition's three forms.
const char* const kForms[] = {"--form=strings", "--form=list", "--form=auto"};

// The picture as the pair picture.h and picture.c in `form`, the array in
// the named address space `qualifier`; what the run said is in the failure.
RunResult ConvertQualified(const TempDir& dir, const std::string& qualifier, const char* form)
{
    const RunResult run = RunProgram(
        kExe, {"-q", "--qualifier=" + qualifier, "--declaration=picture.h", form, "in.bmp", "picture.c", "picture"},
        dir.path());
    EXPECT_EQ(run.err, "");
    return run;
}

// The placement words that must stand elsewhere than after the
// declarator: a named address space before the type, and an attribute
// that may stand on the definition alone.
TEST_F(Sdcc, ACodeQualifierPutsThePictureInThe8051sCodeMemory)
{
    WriteText(dir, "use.c",
              "#include \"picture.h\"\nunsigned char at(unsigned i) { return picture[i]; }\n"
              "void main(void) { (void)at(PICTURE_SIZE - 1); }\n");
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        ASSERT_EQ(ConvertQualified(dir, "__code", form).status, 0);
        EXPECT_NE(ReadFile(dir / "picture.h").find("extern __code const unsigned char picture[PICTURE_SIZE];"),
                  std::string::npos);
        const std::string cc = "'" + sdcc + "' -mmcs51 --Werror";
        const RunResult build = Shell(dir, cc + " -c picture.c && " + cc + " use.c picture.rel");
        ASSERT_EQ(build.status, 0) << build.out;
        const std::string map = ReadFile(dir / "use.map");
        // "C:" marks an address of code memory.
        EXPECT_NE(map.find("C:   "), std::string::npos);
        const std::size_t line = map.find(" _picture ");
        ASSERT_NE(line, std::string::npos) << map;
        EXPECT_EQ(map.compare(map.rfind('\n', line) + 1, 2, "C:"), 0) << map.substr(map.rfind('\n', line), 80);
    }
}

TEST(OtherCompilers, AvrGccTakesFlashBeforeTheTypeAndPutsThePictureInFlash)
{
    const std::string avr = FindProgram("avr-gcc");
    REQUIRE_COMPILER(avr, "avr-gcc");
    TempDir dir;
    WritePicture(dir);
    WriteText(dir, "use.c",
              "#include \"picture.h\"\nunsigned char at(unsigned i)\n{\n"
              "    const __flash unsigned char* p = picture;\n    return p[i];\n}\n");
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        ASSERT_EQ(ConvertQualified(dir, "__flash", form).status, 0);
        const std::string cc = "'" + avr + "' -mmcu=atmega328p -std=gnu11 -Os -Wall -Wextra -Werror";
        const RunResult build = Shell(dir, cc + " -c picture.c && " + cc + " -c use.c && '" +
                                               FindProgram("avr-objdump") + "' -t picture.o");
        ASSERT_EQ(build.status, 0) << build.out;
        EXPECT_NE(build.out.find(".progmem.data\t00000009 picture"), std::string::npos) << build.out;
    }
    // Without the qualifier, __flash before the type was not possible:
    // --attribute puts it after the declarator, where avr-gcc refuses it.
    ASSERT_EQ(RunProgram(kExe,
                         {"-q", "--attribute=__flash", "--declaration=picture.h", "in.bmp", "picture.c", "picture"},
                         dir.path())
                  .status,
              0);
    EXPECT_NE(Shell(dir, "'" + avr + "' -mmcu=atmega328p -std=gnu11 -c picture.c").status, 0);
}

TEST(OtherCompilers, ADefinitionAttributeNamedWithCounterStandsOnTheDefinitionAlone)
{
    // ESP-IDF's DRAM_ATTR: a section named with __COUNTER__, so that each
    // use names another section.
    TempDir dir;
    WritePicture(dir);
    WriteText(dir, "esp_attr.h",
              "#define _COUNTER_STRINGIFY(COUNTER) #COUNTER\n"
              "#define _SECTION_ATTR_IMPL(SECTION, COUNTER) "
              "__attribute__((section(SECTION \".\" _COUNTER_STRINGIFY(COUNTER))))\n"
              "#define DRAM_ATTR _SECTION_ATTR_IMPL(\".dram1\", __COUNTER__)\n");
    WriteText(dir, "use.c", "#include \"picture.h\"\nunsigned char at(unsigned i) { return picture[i]; }\n");
    const std::string cc = "'" BMP332_C_COMPILER "' -Wall -Wextra -Werror";
    struct Case {
        const char* option;
        bool compiles;
    };
    for (const Case c : {Case {"--attribute=DRAM_ATTR", false}, Case {"--definition-attribute=DRAM_ATTR", true}}) {
        for (const char* form : {"--form=strings", "--form=list"}) {
            SCOPED_TRACE(std::string(c.option) + " " + form);
            const RunResult run = RunProgram(kExe,
                                             {"-q", "--include=\"esp_attr.h\"", c.option, "--declaration=picture.h",
                                              form, "in.bmp", "picture.c", "picture"},
                                             dir.path());
            ASSERT_EQ(run.status, 0) << run.err;
            const RunResult build = Shell(dir, cc + " -c picture.c && " + cc + " -c use.c && objdump -t picture.o");
            if (!c.compiles) {
                EXPECT_NE(build.status, 0);
                EXPECT_NE((build.out + build.err).find("conflicts with previous"), std::string::npos) << build.err;
                continue;
            }
            ASSERT_EQ(build.status, 0) << build.out;
            // objdump's symbol line: "... O .dram1.0\t<size> picture", the
            // size as wide as the target's addresses.
            const std::size_t line = build.out.find("O .dram1.0\t");
            ASSERT_NE(line, std::string::npos) << build.out;
            const std::size_t end = build.out.find('\n', line);
            EXPECT_EQ(build.out.compare(end - 8, 8, " picture"), 0) << build.out.substr(line, end - line);
        }
    }
}

}  // namespace

namespace {

// What a file that includes the declaration alone sees of the placement
// options: the alignment, and an attribute's effect (deprecated, which a
// use then warns of).
TEST(OtherCompilers, AFileThatIncludesTheDeclarationAloneSeesItsAlignmentAndAttributes)
{
    TempDir dir;
    WritePicture(dir);
    WriteText(dir, "use.c",
              "#include \"picture.h\"\n"
              "_Static_assert(__alignof__(picture) == 64, \"the declaration's alignment\");\n"
              "unsigned char at(unsigned i) { return picture[i]; }\n");
    const RunResult run = RunProgram(kExe,
                                     {"-q", "--align=64", "--attribute=__attribute__((deprecated))",
                                      "--declaration=picture.h", "in.bmp", "picture.c", "picture"},
                                     dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const RunResult build = Shell(dir, "'" BMP332_C_COMPILER "' -std=c11 -Wall -c use.c");
    EXPECT_EQ(build.status, 0) << build.out;
    EXPECT_NE(build.out.find("deprecated"), std::string::npos) << build.out;
}

// The text each compiler reads of the automatic form: TCC takes the string
// literals (tcc -E shows them, not the list), and GCC reads the nonstring
// attribute that keeps its -Wextra quiet about the missing null.
TEST(OtherCompilers, EachCompilerReadsTheFormMeantForIt)
{
    TempDir dir;
    WritePicture(dir);
    ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=picture.h", "in.bmp", "picture.c", "picture"}, dir.path()).status,
              0);
    const RunResult gcc = Shell(dir, "'" BMP332_C_COMPILER "' -E -P picture.c");
    ASSERT_EQ(gcc.status, 0) << gcc.out;
    EXPECT_NE(gcc.out.find("__attribute__((nonstring))"), std::string::npos) << gcc.out;
    EXPECT_EQ(gcc.out.find("0x"), std::string::npos) << "GCC reads the string literals";
    const std::string tcc = FindProgram("tcc");
    REQUIRE_COMPILER(tcc, "tcc");
    const RunResult t = Shell(dir, "'" + tcc + "' -E picture.c");
    ASSERT_EQ(t.status, 0) << t.out;
    EXPECT_NE(t.out.find("\"\\b"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("0x"), std::string::npos) << "TCC reads the string literals, not the list";
}

}  // namespace
