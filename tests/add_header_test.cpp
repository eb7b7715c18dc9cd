// bmp332_add_header() in a project of each set of languages, and the
// declaration header and definition the converter writes for it.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bmp_builder.h"
#include "dither_model.h"
#include "png_builder.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Held as a std::string so that an expression such as "-DBMP332_EXECUTABLE=" + kExe yields one
// argument.
const std::string kExe = BMP332_EXE;

// One picture in three forms that must agree: the BMP file fed to the converter, the bytes
// expected from it, and the pixels the dither model takes. The array is three bytes longer than
// the pixel count, so a 5 x 3 picture has 18.
struct Picture {
    std::uint32_t width, height;
    Bytes file;
    std::vector<std::uint8_t> array;  // what the plain header holds when compiled as C
    RgbPicture shown;  // the pixels, top row first
};

// A 24-bit picture, and its array worked out from the pixels: 8, the
// height and the width as C stores them in bytes, then the 3-3-2 codes of
// the top row first.
Picture MakePicture(std::uint32_t width, std::uint32_t height)
{
    // The casts keep the low 8 bits, as the prologue does: a width of 300 becomes 44 (0x2c) and
    // 320 becomes 64. The height stands before the width in the array, but after it in the fields
    // above.
    Picture p {width,
               height,
               {},
               {8, static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width)},
               {width, height, {}}};
    std::vector<std::vector<std::uint32_t>> rows(height);
    for (std::uint32_t r = 0; r < height; ++r) {
        // Each value is 0xRRGGBB, and every channel is cut to 8 bits so that it cannot spill into
        // its neighbour. Column 1 of row 0 has red 37, green 5 and blue 7, which gives 0x250507.
        for (std::uint32_t c = 0; c < width; ++c)
            rows[r].push_back(((c * 37 + r * 11) & 0xFF) << 16 | ((c * 5 + r * 3) & 0xFF) << 8 | ((c ^ r) * 7 & 0xFF));
    }
    // The rows stand in file order, bottom row first, while the array and the shown pixels start
    // at the top, so this walks them backwards. The condition tests r before the decrement takes
    // effect: the body sees height - 1 down to 0, and the unsigned counter is not used after it
    // wraps.
    for (std::uint32_t r = height; r-- > 0;) {
        for (std::uint32_t v : rows[r]) {
            const unsigned red = v >> 16, green = (v >> 8) & 0xFF, blue = v & 0xFF;
            p.shown.rgb.insert(p.shown.rgb.end(), {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                                   static_cast<std::uint8_t>(blue)});
            // Red keeps its top three bits in place, green's top three move to bits 4 to 2, and
            // blue's top two to bits 1 and 0. 0x250507 becomes 0x20: red 0x25 leaves 0x20, and
            // green 5 and blue 7 are too small to leave a bit.
            p.array.push_back(static_cast<std::uint8_t>((red & 0xE0) | ((green >> 5) << 2) | (blue >> 6)));
        }
    }
    // The positive height marks the file as stored bottom row first, so rows[0] is the bottom row.
    // Changing the sign here would turn the picture upside down against the array worked out
    // above.
    BmpFile f(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 24);
    f.pixelData = PackRows(24, rows);
    p.file = f.Build();
    return p;
}

// Must stay the same hash as fnv1a() in the test project's second.c, printed with the same %lx,
// because the test compares the program's whole output line with text built from this.
std::string Fnv1a(const std::vector<std::uint8_t>& bytes)
{
    unsigned long hash = 2166136261ul;
    for (std::uint8_t b : bytes)
        hash = ((hash ^ b) * 16777619ul) & 0xFFFFFFFFul;
    // The mask holds the hash to 32 bits, so the text is at most eight hex digits and its
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%lx", hash);
    return text;
}

// Works out the one line the program must print, then for each set of languages configures, builds
// and runs the project, looks at the symbols and sections of the result, and builds twice more to
// check what is converted again. The expected line does not depend on the language, so a
// difference between C and C++ shows as a failure.
TEST(AddHeader, EveryLanguageGetsOneDefinitionTheSizeConstantsAndTheCliBytes)
{
    TempDir images;
    const Picture small = MakePicture(5, 3);
    const Picture panel = MakePicture(320, 240);
    ASSERT_TRUE(WriteFile(images / "small.bmp", small.file));
    ASSERT_TRUE(WriteFile(images / "panel.bmp", panel.file));
    // The array smooth is the small picture dithered, so it has the same prologue, 8, height 3,
    // width 5, and then the codes the model finds for the same pixels.
    std::vector<std::uint8_t> dithered = {8, 3, 5};
    for (std::uint8_t code : ModelCodes(small.shown))
        dithered.push_back(code);
    // The array pixels is made without the prologue, so the first three bytes are dropped and 15
    // of the 18 remain.
    const std::vector<std::uint8_t> pixels(small.array.begin() + 3, small.array.end());
    // This must match the printf in both main.c and main.cpp, character for character: sizes in
    // decimal, hashes in hex. The panel has 320 * 240 + 3 = 76803 bytes, and the last word holds
    // only if the address of pixels is a multiple of 64.
    const std::string expected = "small 18 " + Fnv1a(small.array) + " panel 76803 " + Fnv1a(panel.array) + " smooth " +
                                 Fnv1a(dithered) + " pixels 15 " + Fnv1a(pixels) + " aligned\n";

    // "C;CXX" is a CMake list that enables both languages. Every round gets a build folder of its
    // own, so that neither the cache nor the objects of one language set carry over to the next.
    for (const char* languages : {"C", "CXX", "C;CXX"}) {
        SCOPED_TRACE(languages);
        TempDir build;
        const RunResult configure =
            RunProgram(BMP332_CMAKE_COMMAND,
                       {"-S", BMP332_SOURCE_DIR "/tests/add_header_project", "-B", build.path(),
                        std::string("-DLANGUAGES=") + languages, "-DBMP332_SOURCE_DIR=" BMP332_SOURCE_DIR,
                        "-DBMP332_EXECUTABLE=" + kExe, "-DIMAGE_DIR=" + images.path(),
                        "-DCMAKE_C_COMPILER=" BMP332_C_COMPILER, "-DCMAKE_CXX_COMPILER=" BMP332_CXX_COMPILER},
                       build.path());
        ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
        const RunResult compile = RunProgram(BMP332_CMAKE_COMMAND, {"--build", "."}, build.path());
        ASSERT_EQ(compile.status, 0) << compile.out << compile.err;
        // "Read bm" opens the line the converter prints when it is not told to be quiet. Finding
        // it in the build's output would mean that the build lets that line through.
        EXPECT_EQ(compile.out.find("Read bm"), std::string::npos) << "a conversion that went well is quiet";
        EXPECT_EQ(compile.err, "");

        const RunResult run = RunProgram(build / "app", {}, build.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, expected);
        // The pattern takes any symbol type letter, so a private copy in one object file, listed
        // with a lower-case letter, is counted as well. One extra copy of small would make the
        // count 5.
        const RunResult nm =
            RunProgram("/bin/sh", {"-c", "nm app | grep -cE ' [A-Za-z] (small|panel|smooth|pixels)$'"}, build.path());
        EXPECT_EQ(nm.out, "4\n") << "one definition of each array";
        // nm marks symbols in read-only data with R, or r when they are local. All four must be
        // there; an array that landed in writable data would carry D or d and lower the count.
        const RunResult rodata =
            RunProgram("/bin/sh", {"-c", "nm app | grep -cE ' [Rr] (small|panel|smooth|pixels)$'"}, build.path());
        EXPECT_EQ(rodata.out, "4\n") << "in read-only data";
        // objdump -h lists each section on a line of its own, so the count 1 shows that the named
        // section reached the linked program.
        const RunResult section =
            RunProgram("/bin/sh", {"-c", "objdump -h app | grep -c ' .bmp332_pixels '"}, build.path());
        EXPECT_EQ(section.out, "1\n") << "ATTRIBUTE placed the pixels in their section";

        // Built again: nothing to do; after the image changed, its headers
        // are made again.
        const RunResult again = RunProgram(BMP332_CMAKE_COMMAND, {"--build", "."}, build.path());
        EXPECT_EQ(again.out.find("Converting"), std::string::npos) << again.out;
        // (Older headers stand for a newer image, without a time in the future.)
        ASSERT_EQ(RunProgram("/bin/sh",
                             {"-c", "find . -path '*/bmp332_headers/app/small.*' -exec touch -d "
                                    "\"@$(($(date +%s) - 100))\" {} +"},
                             build.path())
                      .status,
                  0);
        // small's generated files now look 100 seconds old, which makes small.bmp newer than they
        // are. Only what comes from it may be converted again: panel.h turning up here would mean
        // that the headers are not tracked one by one.
        const RunResult changed = RunProgram(BMP332_CMAKE_COMMAND, {"--build", "."}, build.path());
        EXPECT_NE(changed.out.find("to small.h"), std::string::npos) << changed.out;
        EXPECT_EQ(changed.out.find("to panel.h"), std::string::npos) << changed.out;
    }
}

// Pins the exact text of the declaration and the head of the definition, then checks the
// definition's rows against the plain header's and the other forms against the list form. The text
// is compared byte for byte, so any change to the converter's wording or spacing has to be made
// here too.
TEST(Declaration, DeclaresTheSizedArrayAndTheDefinitionIncludesIt)
{
    TempDir dir;
    const Picture p = MakePicture(300, 2);
    ASSERT_TRUE(WriteFile(dir / "in.bmp", p.file));
    const RunResult r = RunProgram(kExe, {"--declaration=inc/logo.h", "in.bmp", "src/logo.c", "logo"}, dir.path());
    // The folders do not exist: an error, and no file.
    EXPECT_EQ(r.status, 1);
    // A failed run may leave nothing behind, neither one file of the pair nor a temporary file, so
    // the picture is still alone in the folder.
    EXPECT_EQ(dir.List(), std::vector<std::string> {"in.bmp"});

    ASSERT_EQ(RunProgram("/bin/mkdir", {"inc", "src"}, dir.path()).status, 0);
    // Here the option's value is an argument of its own, where the run above joined it with an
    // equals sign; both spellings must work.
    const RunResult ok =
        RunProgram(kExe, {"--declaration", "inc/logo.h", "--form=list", "in.bmp", "src/logo.c", "logo"}, dir.path());
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "Read bm in.bmp width 300 height 2 bm 24\n");
    EXPECT_EQ(ok.err, "") << "no warning: the size macros carry the width";
    EXPECT_EQ(ReadFile(dir / "inc/logo.h"), "/* logo: a 300 x 2 picture, written by bmp332.\n"
                                            "   The array holds 8, the height and the width (each as its low 8 bits),\n"
                                            "   then one RGB 3-3-2 byte per pixel, top row first. */\n"
                                            "#ifndef BMP332_LOGO_H\n#define BMP332_LOGO_H\n\n"
                                            "#define LOGO_WIDTH 300\n#define LOGO_HEIGHT 2\n#define LOGO_SIZE 603\n\n"
                                            "#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
                                            "extern const unsigned char logo[LOGO_SIZE];\n"
                                            "#ifdef __cplusplus\n}\n#endif\n\n#endif\n");
    // Kept as the reference for the rest of the test. The later runs overwrite src/logo.c, so the
    // list form has to be read before them.
    const std::string definition = ReadFile(dir / "src/logo.c");
    // The include leads from src, where the definition lies, to inc, not from the folder the
    // converter ran in. The size is 300 * 2 + 3 = 603, and the prologue reads 8, height 2, width
    // 0x2c, the low byte of 300.
    const std::string head = "/* header format : Bits Height Width */\n#include \"../inc/logo.h\"\n"
                             "#if !defined(LOGO_SIZE) || LOGO_WIDTH != 300 || LOGO_HEIGHT != 2 || LOGO_SIZE != 603\n"
                             "#error \"bmp332: ../inc/logo.h and this definition of logo come from different runs; "
                             "convert again\"\n#endif\n"
                             "const unsigned char logo[LOGO_SIZE] = {\n  0x8, 0x2, 0x2c,\n  ";
    EXPECT_EQ(definition.substr(0, head.size()), head);
    EXPECT_EQ(definition.substr(definition.size() - 4), "\n};\n");

    // The rows are the plain header's.
    const RunResult plain = RunProgram(kExe, {"-q", "in.bmp", "plain.h", "logo"}, dir.path());
    ASSERT_EQ(plain.status, 0);
    const std::string plainText = ReadFile(dir / "plain.h");
    // The first comma followed by a line break and two spaces ends the prologue line. Adding 1
    // drops that comma, so what is compared is everything from the first row to the end, past the
    // differing heads. The definition has one more line break at its end than the plain header.
    const std::string plainRows = plainText.substr(plainText.find(",\n  ") + 1);
    EXPECT_EQ(definition.substr(definition.find(",\n  ") + 1), plainRows + "\n");

    // The other forms include the declaration by the same name, and the
    // automatic one holds the list for the compilers it does not know.
    for (const char* form : {"--form=auto", "--form=strings"}) {
        ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=inc/logo.h", form, "in.bmp", "src/logo.c", "logo"}, dir.path())
                      .status,
                  0);
        const std::string text = ReadFile(dir / "src/logo.c");
        const std::string top = "/* header format : Bits Height Width */\n#include \"../inc/logo.h\"\n";
        EXPECT_EQ(text.substr(0, top.size()), top);
        const std::size_t list = text.find("const unsigned char logo[LOGO_SIZE] = {");
        EXPECT_EQ(list != std::string::npos, std::string(form) == "--form=auto");
        if (list != std::string::npos) {
            // From the array's first line on, the automatic form must repeat the list form exactly
            // and then close the #if around it. The strings form has no such list, which the check
            // above covers.
            EXPECT_EQ(text.substr(list), definition.substr(definition.find("const unsigned char")) + "#endif\n");
        }
    }

    // Refused: a name that cannot name macros, and no file to write.
    const RunResult badName = RunProgram(kExe, {"--declaration=d.h", "in.bmp", "x.c", "3d"}, dir.path());
    // Status 2 marks a command line that is refused before any work, while 1 marks a run that
    // failed, as with the missing folders above.
    EXPECT_EQ(badName.status, 2);
    EXPECT_NE(badName.err.find("not a C identifier"), std::string::npos);
    EXPECT_FALSE(ReadFile(dir / "d.h").size() > 0);
    const RunResult noFile = RunProgram(kExe, {"--declaration=", "in.bmp", "x.c", "logo"}, dir.path());
    EXPECT_EQ(noFile.status, 2);
}

// Starts from a good pair made of the small picture and then lets runs with the large one fail, at
// the definition and at the declaration. After every failure both files must still hold the small
// picture's text. The two pictures differ in width and height, so a file that was replaced would
// differ too.
TEST(Declaration, ThePairIsWrittenAsOneAndNeitherChangesWhenEitherFails)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "small.bmp", MakePicture(2, 2).file));
    ASSERT_TRUE(WriteFile(dir / "large.bmp", MakePicture(5, 7).file));
    ASSERT_TRUE(fs::create_directory(dir / "defs"));
    ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=p.h", "small.bmp", "defs/p.c", "p"}, dir.path()).status, 0);
    const std::string declaration = ReadFile(dir / "p.h"), definition = ReadFile(dir / "defs/p.c");
    // The definition cannot be written: a folder that is not there, a full
    // device. The declaration stays the small picture's.
    std::vector<std::string> failing = {"nodir/p.c"};
    // /dev/full opens normally and refuses every write with "no space left on device", so it fails
    // later than the missing folder does. Not every system has it, hence the check.
    if (fs::exists("/dev/full"))
        failing.push_back("/dev/full");
    for (const std::string& target : failing) {
        SCOPED_TRACE(target);
        const RunResult r = RunProgram(kExe, {"-q", "--declaration=p.h", "large.bmp", target, "p"}, dir.path());
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the name of the file that failed. The system's reason after it is left open,
        // since it differs between the targets.
        EXPECT_EQ(r.err.rfind("bmp332: " + target + ": ", 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(dir / "p.h"), declaration);
        EXPECT_EQ(ReadFile(dir / "defs/p.c"), definition);
    }
    // The declaration cannot be written: the error names it, not the
    // definition, and neither file changes.
    const RunResult noFolder =
        RunProgram(kExe, {"-q", "--declaration=nodir/p.h", "large.bmp", "defs/p.c", "p"}, dir.path());
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.err, "bmp332: nodir/p.h: cannot create output: No such file or directory\n");
    EXPECT_EQ(ReadFile(dir / "defs/p.c"), definition);
    // The definition to a standard output the program was started without.
    const RunResult closed =
        RunProgram("/bin/sh", {"-c", "exec \"$0\" -q --declaration=p.h large.bmp - p >&-", kExe}, dir.path());
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "bmp332: standard output: cannot write output: Bad file descriptor\n");
    EXPECT_EQ(ReadFile(dir / "p.h"), declaration);
    // The exact list also shows that none of the failed runs left a temporary file in this folder.
    EXPECT_EQ(dir.List(), (std::vector<std::string> {"defs", "large.bmp", "p.h", "small.bmp"}));
}

// The pair is placed declaration first: when the declaration's rename
// fails nothing changes; when the definition's fails, the new declaration
// stands beside the old definition, whose pair check then stops a compile.
// No temporary file is left either way.
TEST(Declaration, TheDeclarationIsPlacedFirstAndASecondFailureLeavesTheFirst)
{
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime must be the first library loaded";
#endif
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "small.bmp", MakePicture(2, 2).file));
    ASSERT_TRUE(WriteFile(dir / "large.bmp", MakePicture(5, 7).file));
    // nth goes to the preloaded library as text and picks the rename that fails; the flags say
    // which files must differ from the old pair afterwards.
    struct Case {
        const char* nth;
        bool declarationNew, definitionNew;
    };
    // Failing the first rename must leave both files old. Failing the second leaves the new
    // declaration with the old definition. A successful run with the small picture opens each
    // round, so both rounds start from the same pair.
    for (const Case& c : {Case {"1", false, false}, Case {"2", true, false}}) {
        SCOPED_TRACE(std::string("rename ") + c.nth + " fails");
        ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=p.h", "small.bmp", "p.c", "p"}, dir.path()).status, 0);
        const std::string oldDeclaration = ReadFile(dir / "p.h"), oldDefinition = ReadFile(dir / "p.c");
        // env sets the variables for the converter alone, so the preloaded library and its failing
        // rename do not touch the test program itself.
        const RunResult r = RunProgram("/usr/bin/env",
                                       {std::string("LD_PRELOAD=") + BMP332_FAULT_SHIM, "BMP332_FAIL=rename",
                                        std::string("BMP332_FAIL_NTH=") + c.nth, kExe, "-q", "--declaration=p.h",
                                        "large.bmp", "p.c", "p"},
                                       dir.path());
        EXPECT_EQ(r.status, 1);
        // The message names the file whose rename failed. If the declaration is new, its rename
        // went through and the fault lies with p.c; otherwise it lies with p.h.
        EXPECT_EQ(r.err.rfind(std::string("bmp332: ") + (c.declarationNew ? "p.c" : "p.h") + ": ", 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(dir / "p.h") != oldDeclaration, c.declarationNew);
        EXPECT_EQ(ReadFile(dir / "p.c") != oldDefinition, c.definitionNew);
        EXPECT_EQ(dir.List(), (std::vector<std::string> {"large.bmp", "p.c", "p.h", "small.bmp"}));
    }
}

// With the definition on standard output, the declaration is in place
// before the first byte of the definition arrives (so that a compiler
// reading the pipe finds it).
TEST(Declaration, WithTheDefinitionOnStandardOutputTheDeclarationIsPlacedFirst)
{
    TempDir dir;
    // A definition larger than a pipe holds, so that the writer waits on
    // the reader.
    ASSERT_TRUE(WriteFile(dir / "in.bmp", MakePicture(300, 300).file));
    // head waits for the first byte of the definition, and only then does the shell look for p.h.
    // The closing cat reads the rest, so that the converter can finish writing instead of meeting
    // a closed pipe.
    const RunResult r = RunProgram("/bin/sh",
                                   {"-c",
                                    "\"$0\" -q --declaration=p.h in.bmp - p | "
                                    "{ head -c 1 >/dev/null; if [ -f p.h ]; then echo placed; fi; cat >/dev/null; }",
                                    kExe},
                                   dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "placed\n") << r.err;
}

// Each case is a command line that must be turned down with status 2 and one exact message, before
// any file is touched. The picture's bytes and the folder's list are compared after each run,
// because a refusal that came too late would show there.
TEST(Declaration, ADeclarationThatWouldReplaceThePictureOrTheDefinitionOrCannotBeIncludedIsRefused)
{
    TempDir dir;
    const Picture p = MakePicture(4, 3);
    ASSERT_TRUE(WriteFile(dir / "v.bmp", p.file));
    ASSERT_TRUE(fs::create_directory(dir / "a"));
    // The link points at x.c, which does not exist at this moment. The converter must still see
    // that link.h and x.c are one file, so comparing existing files alone would not be enough.
    fs::create_symlink("x.c", dir / "link.h");
    // The message is what follows "bmp332: " on standard error. The case with nodir/x.c expects
    // the complaint about the input, not about the missing folder. The path with two question
    // marks and a slash is split over two literals, since together they would be a trigraph for a
    // backslash in this source.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--declaration=v.bmp", "v.bmp", "x.c", "img"}, "--declaration=v.bmp names the input"},
        {{"--declaration=./v.bmp", "v.bmp", "nodir/x.c", "img"}, "--declaration=./v.bmp names the input"},
        {{"--declaration=x.c", "v.bmp", "x.c", "img"},
         "--declaration=x.c names the same file as <outheader>, which holds the definition"},
        {{"--declaration=./x.c", "v.bmp", "x.c", "img"},
         "--declaration=./x.c names the same file as <outheader>, which holds the definition"},
        {{"--declaration=link.h", "v.bmp", "x.c", "img"},
         "--declaration=link.h names the same file as <outheader>, which holds the definition"},
        {{"--declaration=a/q\"uote.h", "v.bmp", "x.c", "img"},
         "--declaration=a/q\"uote.h cannot stand in the definition's #include \"...\""},
        {{"--declaration=a/tri?"
          "?/g.h",
          "v.bmp", "x.c", "img"},
         "--declaration=a/tri?"
         "?/g.h cannot stand in the definition's #include \"...\""},
        {{"--declaration=back\\slash.h", "v.bmp", "x.c", "img"},
         "--declaration=back\\slash.h cannot stand in the definition's #include \"...\""},
        {{"--declaration=d.h", "v.bmp", "x.c", "int"}, "invalid array name: int is a C or C++ keyword"},
        {{"--declaration=d.h", "v.bmp", "x.c", "_Bool"}, "invalid array name: _Bool is a C or C++ keyword"},
        {{"--declaration=d.h", "v.bmp", "x.c", "class"}, "invalid array name: class is a C or C++ keyword"},
        {{"--declaration=d.h", "v.bmp", "x.c", "3d-icon"},
         "invalid array name: 3d-icon is not a C identifier, which --declaration needs"},
        {{"--declaration=d.h", "v.bmp", "x.c", ""}, "invalid array name: it is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = RunProgram(kExe, c.args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "bmp332: " + c.message + "\n");
        EXPECT_EQ(ReadFile(dir / "v.bmp"), std::string(p.file.begin(), p.file.end()));
        // x.c and d.h must both be missing here: a refused command writes neither file of the
        // pair.
        EXPECT_EQ(dir.List(), (std::vector<std::string> {"a", "link.h", "v.bmp"}));
    }
    // The input on standard input: a declaration that names its file, by
    // its name or as /dev/stdin, is refused too.
    for (const char* name : {"v.bmp", "/dev/stdin", "./v.bmp"}) {
        SCOPED_TRACE(name);
        // The shell opens v.bmp as standard input, so the converter gets only a dash and no file
        // name. It has to compare the declaration with the file that is open, which is why ./v.bmp
        // and /dev/stdin are refused just as v.bmp is.
        const RunResult r =
            RunProgram("/bin/sh", {"-c", "exec \"$0\" --declaration=\"$1\" - x.c img < v.bmp", kExe, name}, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("bmp332: --declaration=") + name + " names the input\n");
        EXPECT_EQ(ReadFile(dir / "v.bmp"), std::string(p.file.begin(), p.file.end()));
    }
    // Without --declaration a keyword only warns: the plain header is
    // written as it always was.
    const RunResult plain = RunProgram(kExe, {"-q", "v.bmp", "x.h", "int"}, dir.path());
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "bmp332: warning: array name int is a C or C++ keyword; it is inserted as given\n");
}

// Each case names a declaration and a definition, some through links to folders or files, and
// gives the include text expected and the place where the declaration must really land. The last
// check joins the two the way a compiler does, so the text is shown to lead to the file and not
// only to look right.
TEST(Declaration, TheIncludeNameLeadsFromTheDefinitionsRealFolderToTheDeclaration)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "in.bmp", MakePicture(2, 2).file));
    fs::create_directories(dir / "a/b");
    fs::create_symlink("a/b", dir / "lnk");
    // In the first case lnk/def.c really lies in a/b, so a/d.h is one folder up: ../d.h. Worked
    // out from the text of the paths, the include would be ../a/d.h, which from a/b leads to
    // a/a/d.h, a file that is not there.
    struct Case {
        const char* declaration;
        const char* definition;
        const char* include;
        const char* made;
    } cases[] = {
        {"a/d.h", "lnk/def.c", "../d.h", "a/d.h"},  // the definition's folder is a link
        {"lnk/../d2.h", "lnk/def.c", "../d2.h", "a/d2.h"},  // ".." after a link leaves the link's target
        {"lnk/d3.h", "a/b/def.c", "d3.h", "a/b/d3.h"},  // the declaration's folder is a link
        {"d4.h", "a/b/def.c", "../../d4.h", "d4.h"},  // no link: the paths' text
        // The definition is a link to a file in another folder: the
        // compiler opens the name given, so the include leads from there.
        {"d5.h", "filelink.c", "d5.h", "d5.h"},
    };
    // The target must exist first, so that filelink.c is a link to a real file whose folder, a/b,
    // differs from the one the link stands in.
    ASSERT_TRUE(WriteFile(dir / "a/b/target.c", {'o', 'l', 'd'}));
    fs::create_symlink("a/b/target.c", dir / "filelink.c");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.declaration) + " " + c.definition);
        const RunResult r = RunProgram(
            kExe, {"-q", std::string("--declaration=") + c.declaration, "in.bmp", c.definition, "img"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(dir / c.made));
        // Read through the name given on the command line, so for filelink.c this works whether
        // the link was followed or replaced.
        const std::string text = ReadFile(dir / c.definition);
        const std::string line = std::string("#include \"") + c.include + "\"\n";
        EXPECT_NE(text.find(line), std::string::npos) << text.substr(0, 120);
        // A compiler looks for it beside the definition as named.
        EXPECT_TRUE(fs::equivalent(fs::path(dir / c.definition).parent_path() / c.include, dir / c.made));
    }
}

// A name with z, a and an underscore covers both ends of the alphabet in the upper-casing and a
// character that has to stay as it is.
TEST(Declaration, MacrosUpperCaseEveryLetterAndThePrologueKeepsTheLowBitsOfBoth)
{
    TempDir dir;
    // Taller than 255: the height is cut in the prologue as the width is.
    const Picture p = MakePicture(2, 300);
    ASSERT_TRUE(WriteFile(dir / "in.bmp", p.file));
    const RunResult r =
        RunProgram(kExe, {"-q", "--declaration=zoom.h", "--form=list", "in.bmp", "zoom.c", "zoom_az"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string declaration = ReadFile(dir / "zoom.h");
    EXPECT_NE(declaration.find("#define ZOOM_AZ_WIDTH 2\n#define ZOOM_AZ_HEIGHT 300\n#define ZOOM_AZ_SIZE 603\n"),
              std::string::npos)
        << declaration;
    EXPECT_NE(declaration.find("extern const unsigned char zoom_az[ZOOM_AZ_SIZE];"), std::string::npos);
    // The height 300 is stored as its low byte 0x2c and comes before the width 2. The macros keep
    // the full numbers, and the size is 2 * 300 + 3 = 603.
    EXPECT_NE(ReadFile(dir / "zoom.c").find("const unsigned char zoom_az[ZOOM_AZ_SIZE] = {\n  0x8, 0x2c, 0x2,\n"),
              std::string::npos);
}

}  // namespace

namespace {

// The results of the two steps. The build step runs only if the configure succeeded, so look at
// configure first; otherwise build tells nothing.
struct LibraryBuild {
    RunResult configure, build;
};

// Configures and builds the library project with the pictures in `images`.
LibraryBuild BuildLibraryProject(const TempDir& images, const TempDir& build, bool duplicate, const std::string& target)
{
    LibraryBuild b;
    b.configure = RunProgram(BMP332_CMAKE_COMMAND,
                             {"-S", BMP332_SOURCE_DIR "/tests/library_project", "-B", build.path(),
                              "-DBMP332_SOURCE_DIR=" BMP332_SOURCE_DIR, "-DBMP332_EXECUTABLE=" + kExe,
                              "-DIMAGE_DIR=" + images.path(), "-DCMAKE_C_COMPILER=" BMP332_C_COMPILER,
                              std::string("-DDUPLICATE=") + (duplicate ? "ON" : "OFF")},
                             build.path());
    // Only the target asked for is built. The test with two images under one name relies on this
    // to reach the failing link of variant without building the other programs.
    if (b.configure.status == 0)
        b.build = RunProgram(BMP332_CMAKE_COMMAND, {"--build", ".", "--target", target}, build.path());
    return b;
}

// Builds every target of the library project and runs its program, whose output combines sizes and
// pixel values from all the libraries. The symbol tables then show where each array lives: icon,
// logo and mark in the program, badge in the shared library.
TEST(AddHeader, LibrariesOfEveryKindHoldTheirPictureOnceAndShareTheirHeaderByScope)
{
    TempDir images;
    const Picture icon = MakePicture(4, 3), badge = MakePicture(5, 2), mark = MakePicture(3, 3);
    const Picture logo = MakePicture(6, 2), other = MakePicture(7, 1);
    // The first element spells out the pair type, which gives the whole list its element type; the
    // others can then be plain braces. The list holds pointers, so the pictures are not copied.
    for (const auto& [name, p] : {std::pair<const char*, const Picture*> {"icon", &icon},
                                  {"badge", &badge},
                                  {"mark", &mark},
                                  {"logo", &logo},
                                  {"other", &other}})
        ASSERT_TRUE(WriteFile(images / (std::string(name) + ".bmp"), p->file));

    TempDir build;
    const LibraryBuild b = BuildLibraryProject(images, build, false, "all");
    ASSERT_EQ(b.configure.status, 0) << b.configure.out << b.configure.err;
    EXPECT_EQ(b.configure.err, "") << "one image under one name in two programs is no mistake";
    ASSERT_EQ(b.build.status, 0) << b.build.out << b.build.err;
    const RunResult run = RunProgram(build / "app", {}, build.path());
    // The sizes are the pixel count plus 3: icon 4 * 3 + 3 = 15, logo 6 * 2 + 3 = 15, badge 5 * 2
    // + 3 = 13 and mark 3 * 3 + 3 = 12. Index 3 is the first pixel after the prologue, so logo's
    // and badge's contents take part as well as their sizes.
    EXPECT_EQ(run.out, "icon 15 15 logo 15 " + std::to_string(logo.array[3]) + " badge " +
                           std::to_string(13 + badge.array[3]) + " mark 12\n");
    // Each array once in the program; the shared library's in the library.
    const RunResult nm = RunProgram("/bin/sh",
                                    {"-c", "nm app | grep -E ' [A-Za-z] (icon|logo|mark|badge)$' | "
                                           "awk '{print $2, $3}' | sort -k2"},
                                    build.path());
    EXPECT_EQ(nm.out, "R icon\nR logo\nR mark\n");
    // -D reads the dynamic symbols, which are those a program can link to, and --defined-only
    // leaves out names the library merely uses. The result shows that badge is defined and
    // exported by the library.
    const RunResult so =
        RunProgram("/bin/sh", {"-c", "nm -D --defined-only libgfxso.so | grep -c ' badge$'"}, build.path());
    EXPECT_EQ(so.out, "1\n");
}

TEST(AddHeader, OneNameForTwoImagesWarnsAndFailsTheLinkOfAProgramWithBoth)
{
    TempDir images;
    // The width grows with each name, from 2 to 6, so all five pictures differ. logo and other
    // must not be alike, because it is one array name for two different images that has to bring
    // the warning.
    std::uint32_t width = 2;
    for (const char* name : {"icon", "badge", "mark", "logo", "other"})
        ASSERT_TRUE(WriteFile(images / (std::string(name) + ".bmp"), MakePicture(width++, 2).file));
    TempDir build;
    const LibraryBuild b = BuildLibraryProject(images, build, true, "variant");
    ASSERT_EQ(b.configure.status, 0) << b.configure.out << b.configure.err;
    // The warning must name the array, both images, both targets and a CMakeLists.txt, so that the
    // two calls can be found from the message alone.
    const std::vector<std::string> texts = {"the array name logo is given to two different images: ",
                                            images / "logo.bmp",
                                            "for assets",
                                            images / "other.bmp",
                                            "for variant",
                                            "CMakeLists.txt"};
    // CMake folds the warning's lines.
    std::string warning;
    // Each run of spaces and line breaks becomes one space, so a phrase that was broken over two
    // indented lines can be found as one string. Without this the search would depend on the
    // length of the paths.
    for (char c : b.configure.err) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || warning.empty() || warning.back() != ' ')
            warning += blank ? ' ' : c;
    }
    for (const std::string& text : texts)
        EXPECT_NE(warning.find(text), std::string::npos) << text << "\n" << b.configure.err;
    // Both definitions have external linkage, so the linker has to refuse them. The text looked
    // for below is the GNU linker's wording, with its opening backquote.
    EXPECT_NE(b.build.status, 0) << "a program with both definitions links";
    EXPECT_NE((b.build.out + b.build.err).find("multiple definition of `logo'"), std::string::npos)
        << b.build.out << b.build.err;
}

}  // namespace

namespace {

// Writes a small project around each faulty call and expects the configure to fail with a message
// that names the function, the argument and the rule. A correct call at the end, in the same kind
// of project, shows that the failures come from the arguments and not from the project.
TEST(AddHeader, ABadCallFailsTheConfigureWithOneLineThatNamesIt)
{
    struct Case {
        const char* call;  // the arguments after the target and the image
        const char* message;
    };
    // Each message is only the part that must appear, so several stop before the list of allowed
    // values. The raw bracket arguments and escaped quotes in the calls are CMake's syntax, since
    // the text is pasted into a CMakeLists.txt as it stands.
    const Case cases[] = {
        {"int", "bmp332_add_header: int is a C or C++ keyword, which no array can be named"},
        {"_Bool", "bmp332_add_header: _Bool is a C or C++ keyword"},
        {"9lives", "bmp332_add_header: 9lives is not a C identifier"},
        {"img ALIGN 0", "bmp332_add_header: ALIGN 0: it must be a power of two from 1 to 4096"},
        {"img ALIGN 3", "bmp332_add_header: ALIGN 3: it must be a power of two from 1 to 4096"},
        {"img ALIGN 8192", "bmp332_add_header: ALIGN 8192: it must be a power of two"},
        {"img ALIGN", "bmp332_add_header: ALIGN needs a value"},
        {"img ATTRIBUTE", "bmp332_add_header: ATTRIBUTE needs a value"},
        {"img INCLUDE [=[a\"b.h]=]", "bmp332_add_header: INCLUDE a\"b.h cannot stand in an #include line"},
        {"img INCLUDE <a.h", "bmp332_add_header: INCLUDE <a.h cannot stand in an #include line"},
        {"img ATTRIBUTE \"a;b\"", "bmp332_add_header: ATTRIBUTE \"a;b\" holds a ';'"},
        {"img BACKGROUND red", "bmp332_add_header: BACKGROUND red: it must be a colour as six hex digits"},
        {"img BACKGROUND 12345", "bmp332_add_header: BACKGROUND 12345: it must be a colour"},
        {"img BACKGROUND", "bmp332_add_header: BACKGROUND needs a value"},
        {"img TRANSPARENT 256", "bmp332_add_header: TRANSPARENT 256: it must be a code from 0 to 255"},
        {"img TRANSPARENT x", "bmp332_add_header: TRANSPARENT x: it must be a code from 0 to 255"},
        {"img LAYOUT RGB", "bmp332_add_header: LAYOUT RGB: it must be one of RRRGGGBB"},
        {"img MACHINE c64", "bmp332_add_header: MACHINE c64: it must be one of next"},
        {"img LEVELS R:0/G:0/B:0", "bmp332_add_header: LEVELS R:0/G:0/B:0: it must be"},
        {"img RAW", "bmp332_add_header: RAW needs a value"},
        {"img SPLIT 0", "bmp332_add_header: SPLIT 0: it must be a number of bytes"},
        {"img SPLIT 16 RAW v", "bmp332_add_header: SPLIT and RAW"},
        {"img SPLIT_ROWS", "bmp332_add_header: SPLIT_ROWS needs SPLIT"},
        // The call's target, pics, is an INTERFACE library.
        {"img PUBLIC", "bmp332_add_header: pics is an INTERFACE library, which takes INTERFACE"},
        {"img PRIVATE", "bmp332_add_header: pics is an INTERFACE library, which takes INTERFACE"},
        {"img INTERFACE PUBLIC", "bmp332_add_header: give one of PRIVATE, PUBLIC and INTERFACE"},
        {"img QUALIFIER \"a;b\"", "bmp332_add_header: QUALIFIER \"a;b\" holds a ';'"},
    };
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "p.bmp", MakePicture(2, 2).file));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string text = std::string("cmake_minimum_required(VERSION 3.16)\nproject(p LANGUAGES C)\n") +
                                 "add_subdirectory(\"" BMP332_SOURCE_DIR "\" bmp332)\n"
                                 "add_library(pics INTERFACE)\n"
                                 "bmp332_add_header(pics p.bmp " +
                                 c.call + ")\n";
        ASSERT_TRUE(WriteFile(dir / "CMakeLists.txt", Bytes(text.begin(), text.end())));
        // The build folder is removed so that each call is configured from nothing; a cache left
        // by the case before could otherwise hide or change the outcome.
        fs::remove_all(dir / "build");
        const RunResult r = RunProgram(
            BMP332_CMAKE_COMMAND, {"-S", dir.path(), "-B", dir / "build", "-DBMP332_EXECUTABLE=" + kExe}, dir.path());
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A good call configures.
    const std::string text = std::string("cmake_minimum_required(VERSION 3.16)\nproject(p LANGUAGES C)\n") +
                             "add_subdirectory(\"" BMP332_SOURCE_DIR "\" bmp332)\nadd_library(pics INTERFACE)\n"
                             "bmp332_add_header(pics p.bmp img ALIGN 4096 INCLUDE <a.h> INCLUDE \"b.h\" "
                             "BACKGROUND ff8000 TRANSPARENT 0xE3)\n";
    // The good call sits on the edges of what the cases above refuse: 4096 is the largest
    // alignment allowed, the key is written in hex, and INCLUDE is given twice, once with angle
    // brackets and once with quotes.
    ASSERT_TRUE(WriteFile(dir / "CMakeLists.txt", Bytes(text.begin(), text.end())));
    fs::remove_all(dir / "build");
    const RunResult ok = RunProgram(BMP332_CMAKE_COMMAND,
                                    {"-S", dir.path(), "-B", dir / "build", "-DBMP332_EXECUTABLE=" + kExe}, dir.path());
    EXPECT_EQ(ok.status, 0) << ok.err;
}

}  // namespace

namespace {

// Configures and builds the project `text` in `dir` with the converter under
// test, then runs its program `show`; what `show` did, or, where the
// configure or build failed, that step's result.
RunResult BuildAndRunShow(const TempDir& dir, const std::string& text)
{
    // Overwrites any project already in the folder. The build folder is kept, so a caller can
    // build again in it afterwards to see what is remade.
    WriteFile(dir / "CMakeLists.txt", Bytes(text.begin(), text.end()));
    const RunResult configure = RunProgram(
        BMP332_CMAKE_COMMAND, {"-S", dir.path(), "-B", dir / "build", "-DBMP332_EXECUTABLE=" + kExe}, dir.path());
    // Returning the failed step's result lets a caller compare the output once: it will not match,
    // and the printed standard error then belongs to the step that broke.
    if (configure.status != 0)
        return configure;
    const RunResult build = RunProgram(BMP332_CMAKE_COMMAND, {"--build", dir / "build"}, dir.path());
    if (build.status != 0)
        return build;
    return RunProgram(dir / "build/show", {}, dir.path());
}

#ifdef BMP332_READS_PNG
// A PNG with alpha, keyed and composited, through the build: the program
// sees the bytes and the key that the rules give.
TEST(AddHeader, APngConvertsWithItsTransparencyAsOnTheCommandLine)
{
    // Red; see-through; magenta, which the key 0xE3 pushes to 0xC3; white
    // at alpha 128 over black, 128 a channel (0x92).
    PngPicture p;
    p.width = 2;
    p.height = 2;
    // Colour type 6 is RGB with alpha in the PNG format, so the samples come in fours and the 2 x
    // 2 picture needs 16 of them.
    p.colourType = 6;
    p.samples = {255, 0, 0, 255, 9, 9, 9, 0, 255, 0, 255, 255, 255, 255, 255, 128};
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "p.png", MakePng(p)));
    // The program prints the key macro first, in capitals, and then every byte of the array,
    // prologue included, so a single line covers both the header's macros and its data.
    const std::string main = "#include <stdio.h>\n#include \"img.h\"\nint main(void)\n{\n"
                             "    printf(\"%X\", IMG_TRANSPARENT);\n"
                             "    for (unsigned i = 0; i < IMG_SIZE; ++i)\n        printf(\" %02x\", img[i]);\n"
                             "    printf(\"\\n\");\n    return 0;\n}\n";
    ASSERT_TRUE(WriteFile(dir / "main.c", Bytes(main.begin(), main.end())));
    const std::string text = std::string("cmake_minimum_required(VERSION 3.16)\nproject(p LANGUAGES C)\n") +
                             "add_subdirectory(\"" BMP332_SOURCE_DIR "\" bmp332)\nadd_executable(show main.c)\n"
                             "bmp332_add_header(show p.png img TRANSPARENT 0xE3 BACKGROUND 000000)\n";
    const RunResult shown = BuildAndRunShow(dir, text);
    // After the key come 8, height 2 and width 2, then the pixels. The see-through one is stored
    // as the key e3 and the magenta one as c3, so the two stay apart. A channel of 128 has top
    // bits 100, which gives 0x80, 0x10 and 0x02, together 92.
    EXPECT_EQ(shown.out, "E3 08 02 02 e0 e3 c3 92\n") << shown.err;
}
#endif

// The target's pixels through the build: a machine whose parts a later
// keyword overrides, a qualifier and a definition's own attribute; and the
// bytes alone for an assembler, with the declaration, rebuilt when the
// picture changes.
TEST(AddHeader, TheTargetsPixelsAndTheBytesAloneGoThroughTheBuild)
{
    // Red, green, blue, white: RRRGGGBB 0xE0 0x1C 0x03 0xFF; in the MSX2's
    // GGGRRRBB 0x1C 0xE0 0x03 0xFF.
    BmpFile file(4, -1, 24);
    // The height of -1 above marks the rows as stored top first; with a single row the order makes
    // no difference to the result.
    file.pixelData = PackRows(24, {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}});
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "p.bmp", file.Build()));
    // Four pixels cut into parts of 2 bytes give CUT_PARTS 2 and a first part of 2 bytes, while
    // raw keeps its prologue and has 4 + 3 = 7.
    const std::string main = "#include <stdio.h>\n#include \"img.h\"\n#include \"raw.h\"\n#include \"cut.h\"\n"
                             "int main(void)\n{\n"
                             "    printf(\"%d %d %d\", CUT_PARTS, (int)sizeof cut_0, RAW_SIZE);\n"
                             "    for (unsigned i = 0; i < IMG_SIZE; ++i)\n        printf(\" %02x\", img[i]);\n"
                             "    printf(\"\\n\");\n    return 0;\n}\n";
    ASSERT_TRUE(WriteFile(dir / "main.c", Bytes(main.begin(), main.end())));
    // LAYOUT follows MACHINE and has to win over the layout the machine brings. RAW stores the
    // path of the byte file in the variable raw_file, which the custom target then copies; its
    // DEPENDS makes the build produce that file first.
    const std::string text =
        std::string("cmake_minimum_required(VERSION 3.16)\nproject(p LANGUAGES C)\n") +
        "add_subdirectory(\"" BMP332_SOURCE_DIR "\" bmp332)\nadd_executable(show main.c)\n"
        "bmp332_add_header(show p.bmp img MACHINE uzebox LAYOUT GGGRRRBB NO_PROLOGUE QUALIFIER volatile "
        "DEFINITION_ATTRIBUTE \"__attribute__((used))\")\n"
        "bmp332_add_header(show p.bmp raw MACHINE msx2 RAW raw_file)\n"
        "bmp332_add_header(show p.bmp cut SPLIT 2 NO_PROLOGUE)\n"
        "add_custom_target(copy_raw ALL COMMAND ${CMAKE_COMMAND} -E copy ${raw_file} raw-copy.bin DEPENDS "
        "${raw_file})\n"
        "add_dependencies(copy_raw show)\n";
    const RunResult shown = BuildAndRunShow(dir, text);
    EXPECT_EQ(shown.out, "2 2 7 1c e0 03 ff\n") << shown.out << shown.err;
    // Nothing to do a second time; a touched picture converts both again.
    const RunResult again = RunProgram(BMP332_CMAKE_COMMAND, {"--build", dir / "build"}, dir.path());
    EXPECT_EQ(again.out.find("Converting"), std::string::npos) << again.out;
    // Moving the picture's time 5 seconds ahead makes it newer than the headers just built from
    // it, without waiting for the clock. Its contents stay the same, so only the time can cause
    // the new conversion.
    fs::last_write_time(dir / "p.bmp", fs::last_write_time(dir / "p.bmp") + std::chrono::seconds(5));
    const RunResult touched = RunProgram(BMP332_CMAKE_COMMAND, {"--build", dir / "build"}, dir.path());
    EXPECT_NE(touched.out.find("Converting p.bmp to raw.h"), std::string::npos) << touched.out;
    EXPECT_NE(touched.out.find("Converting p.bmp to img.h"), std::string::npos) << touched.out;
    // The raw file holds the bytes alone: 8, height 1, width 4, then green-first codes, so red is
    // 1c and green e0. They match img's pixels although the layout was chosen through the machine
    // here.
    EXPECT_EQ(ReadFile(dir / "build/raw-copy.bin"), std::string("\x08\x01\x04\x1c\xe0\x03\xff", 7));
    EXPECT_NE(ReadFile(dir / "build/bmp332_headers/show/img.h").find("extern volatile const unsigned char img["),
              std::string::npos);
}

// An INTERFACE library's include folders and compile definitions reach
// its picture's definition, which an INCLUDE header needs.
TEST(AddHeader, AnInterfaceLibrarysIncludeFoldersAndDefinitionsReachTheDefinition)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "p.bmp", MakePicture(2, 2).file));
    fs::create_directories(dir / "board");
    // The header stops the compile unless BOARD_REV is defined, and it can be found only through
    // the library's include folder. A program that builds therefore shows that both settings
    // reached the definition's compile.
    const std::string board = "#ifndef BOARD_REV\n#error \"BOARD_REV is not defined\"\n#endif\n"
                              "#define PICTURE_PLACE __attribute__((used))\n";
    ASSERT_TRUE(WriteFile(dir / "board/board.h", Bytes(board.begin(), board.end())));
    const std::string main = "#include <stdio.h>\n#include \"img.h\"\n"
                             "int main(void)\n{\n    printf(\"%d %d\\n\", IMG_SIZE, img[0]);\n    return 0;\n}\n";
    ASSERT_TRUE(WriteFile(dir / "main.c", Bytes(main.begin(), main.end())));
    const std::string text = std::string("cmake_minimum_required(VERSION 3.16)\nproject(p LANGUAGES C)\n") +
                             "add_subdirectory(\"" BMP332_SOURCE_DIR "\" bmp332)\n"
                             "add_library(assets INTERFACE)\n"
                             "target_include_directories(assets INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/board)\n"
                             "target_compile_definitions(assets INTERFACE BOARD_REV=2)\n"
                             "bmp332_add_header(assets p.bmp img INCLUDE board.h ATTRIBUTE PICTURE_PLACE)\n"
                             "add_executable(show main.c)\ntarget_link_libraries(show PRIVATE assets)\n";
    const RunResult shown = BuildAndRunShow(dir, text);
    // 2 * 2 pixels and the prologue make 7 bytes, and the first of them is 8.
    EXPECT_EQ(shown.out, "7 8\n") << shown.out << shown.err;
}

// A picture that only warns (cut short) fails the build that converts it,
// unless the call says LENIENT.
TEST(AddHeader, APictureThatOnlyWarnsFailsTheBuildUnlessLenient)
{
    TempDir dir;
    Bytes cut = MakePicture(4, 3).file;
    // A row of four 24-bit pixels takes 12 bytes and needs no padding, so the pixel data is 36
    // bytes. Without the last 20 there are 16 left: one whole row and a third of the next, hence
    // "row 2 of 3" in the message.
    cut.resize(cut.size() - 20);
    ASSERT_TRUE(WriteFile(dir / "cut.bmp", cut));
    for (const bool lenient : {false, true}) {
        SCOPED_TRACE(lenient ? "LENIENT" : "strict");
        const std::string text = std::string("cmake_minimum_required(VERSION 3.16)\nproject(p LANGUAGES C)\n") +
                                 "add_subdirectory(\"" BMP332_SOURCE_DIR "\" bmp332)\nadd_library(pics INTERFACE)\n"
                                 "bmp332_add_header(pics cut.bmp img" +
                                 (lenient ? " LENIENT" : "") + ")\n";
        ASSERT_TRUE(WriteFile(dir / "CMakeLists.txt", Bytes(text.begin(), text.end())));
        fs::remove_all(dir / "build");
        const RunResult configure = RunProgram(
            BMP332_CMAKE_COMMAND, {"-S", dir.path(), "-B", dir / "build", "-DBMP332_EXECUTABLE=" + kExe}, dir.path());
        // The configure succeeds in both rounds, because the picture is converted during the
        // build; only there can the cut be noticed.
        ASSERT_EQ(configure.status, 0) << configure.err;
        const RunResult build = RunProgram(BMP332_CMAKE_COMMAND, {"--build", dir / "build"}, dir.path());
        const std::string said = build.out + build.err;
        EXPECT_NE(said.find("the file ends before its pixel data does (row 2 of 3)"), std::string::npos) << said;
        if (lenient) {
            EXPECT_EQ(build.status, 0) << said;
            EXPECT_NE(said.find("warning: the file ends"), std::string::npos);
        } else {
            EXPECT_NE(build.status, 0) << "a cut picture was built into the program";
        }
    }
}

}  // namespace

namespace {

// A conversion whose declaration would hold the same bytes leaves the file
// as it is (contents, time and inode), so that a build tool that looks
// (Ninja's restat) compiles none of its includers again; the definition is
// written anew all the same.
TEST(Declaration, AnUnchangedDeclarationIsLeftUntouched)
{
    // Converts three more pictures over the pair made from a.bmp and compares the declaration's
    // inode and times with those taken at the start. The first two have the same sizes and must
    // leave the file alone; the third must replace it.
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a.bmp", MakePicture(4, 3).file));
    ASSERT_TRUE(WriteFile(dir / "b.bmp", MakePicture(4, 3).file));
    Bytes other = MakePicture(4, 3).file;
    // Flipping the last byte changes a colour value and not the sizes in the header, so the
    // definition differs while the declaration's text stays the same.
    other.back() ^= 0xFF;  // another pixel, the same sizes
    ASSERT_TRUE(WriteFile(dir / "c.bmp", other));
    ASSERT_TRUE(WriteFile(dir / "d.bmp", MakePicture(5, 3).file));
    ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=p.h", "a.bmp", "p.c", "p"}, dir.path()).status, 0);
    struct stat before { };
    ASSERT_EQ(stat((dir / "p.h").c_str(), &before), 0);
    struct Case {
        const char* image;
        bool sameDeclaration;
    } cases[] = {{"b.bmp", true}, {"c.bmp", true}, {"d.bmp", false}};
    // d.bmp has to come last: it replaces the declaration, and the state taken before the loop no
    // longer describes the file after that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // A known single byte stands in for the old definition. b.bmp yields the same text as
        // a.bmp, so without this a definition that was not written could not be told from one that
        // was.
        ASSERT_TRUE(WriteFile(dir / "p.c", Bytes {'x'}));
        ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=p.h", c.image, "p.c", "p"}, dir.path()).status, 0);
        struct stat after { };
        ASSERT_EQ(stat((dir / "p.h").c_str(), &after), 0);
        // The inode shows a new file renamed into place, even one with equal times, and the
        // modification time shows a file rewritten in place. Both must be unchanged for the
        // declaration to count as untouched.
        EXPECT_EQ(after.st_ino == before.st_ino && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                      after.st_mtim.tv_sec == before.st_mtim.tv_sec,
                  c.sameDeclaration);
        EXPECT_NE(ReadFile(dir / "p.c"), "x") << "the definition is written";
    }
    EXPECT_NE(ReadFile(dir / "p.h").find("#define P_WIDTH 5"), std::string::npos);
}

}  // namespace

namespace {

// A definition whose declaration comes from another run (another size, or
// the same size turned on its side) stops the compile with a message that
// says so; its own declaration compiles.
TEST(Declaration, ADefinitionBesideAnotherRunsDeclarationFailsToCompile)
{
    TempDir dir;
    ASSERT_TRUE(fs::create_directory(dir / "other"));
    // 30 x 40 gives the same array size as 40 x 30, 1203 bytes, so only the comparison of width
    // and height can tell those two apart. The last case equals the tested picture's size and must
    // still compile after the swap.
    struct Case {
        std::uint32_t width, height;  // the other run's picture
    } cases[] = {{64, 64}, {30, 40}, {40, 30}};
    ASSERT_TRUE(WriteFile(dir / "mine.bmp", MakePicture(40, 30).file));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_TRUE(WriteFile(dir / "other.bmp", MakePicture(c.width, c.height).file));
        for (const char* form : {"--form=list", "--form=strings", "--form=auto"}) {
            // Makes the pair afresh for each form, which also puts back the img.h that the round
            // before had overwritten with the other run's.
            ASSERT_EQ(
                RunProgram(kExe, {"-q", form, "--declaration=img.h", "mine.bmp", "img.c", "img"}, dir.path()).status,
                0);
            ASSERT_EQ(RunProgram(kExe, {"-q", form, "--declaration=other/img.h", "other.bmp", "other/img.c", "img"},
                                 dir.path())
                          .status,
                      0);
            // -fsyntax-only checks the definition without writing an object file, and -Werror
            // turns any warning about the generated code into a failure. The quotes keep a
            // compiler path with spaces in one piece.
            const std::string compile = std::string("'") + BMP332_C_COMPILER + "' -fsyntax-only -Wall -Werror img.c";
            EXPECT_EQ(RunProgram("/bin/sh", {"-c", compile}, dir.path()).status, 0) << form;
            // Both runs use the array name img and the file name img.h, so the other declaration
            // fits the definition's #include and its macro names. Only the values differ, which is
            // what the check in the definition must catch.
            fs::copy_file(dir / "other/img.h", dir / "img.h", fs::copy_options::overwrite_existing);
            const RunResult mixed = RunProgram("/bin/sh", {"-c", compile + " 2>&1"}, dir.path());
            const bool sameSizes = c.width == 40 && c.height == 30;
            EXPECT_EQ(mixed.status == 0, sameSizes) << form << mixed.out;
            if (!sameSizes) {
                EXPECT_NE(mixed.out.find("img.h and this definition of img come from different runs; convert again"),
                          std::string::npos)
                    << mixed.out;
            }
        }
    }
}

}  // namespace

namespace {

// Two runs that write one pair at once leave one run's pair: the second
// waits while the first puts its two files in place. The first pauses
// after each of its renames, so that without the wait the second would
// place both of its files between the first's two.
TEST(Declaration, TwoRunsAtOnceLeaveOneRunsPair)
{
#ifdef BMP332_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime must be the first library loaded";
#endif
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a.bmp", MakePicture(4, 3).file));
    ASSERT_TRUE(WriteFile(dir / "b.bmp", MakePicture(6, 5).file));
    ASSERT_TRUE(WriteFile(dir / "c.bmp", MakePicture(2, 2).file));
    // A pair of a third picture, so that both runs replace both files.
    ASSERT_EQ(RunProgram(kExe, {"-q", "--declaration=p.h", "c.bmp", "p.c", "p"}, dir.path()).status, 0);
    // The first run starts in the background with the slowed renames, and the second follows 0.3
    // seconds later at normal speed. The converter arrives as $0 and the preloaded library as $1.
    // wait returns the first run's status, so the output is both statuses in order.
    const RunResult both =
        RunProgram("/bin/sh",
                   {"-c",
                    "env LD_PRELOAD=\"$1\" BMP332_SLOW_RENAME=600 \"$0\" -q --declaration=p.h a.bmp p.c p & first=$!; "
                    "sleep 0.3; \"$0\" -q --declaration=p.h b.bmp p.c p; second=$?; wait $first; echo $? $second",
                    kExe, BMP332_FAULT_SHIM},
                   dir.path());
    EXPECT_EQ(both.out, "0 0\n") << both.err;
    // The second run's pair, whole.
    EXPECT_NE(ReadFile(dir / "p.h").find("#define P_WIDTH 6"), std::string::npos);
    // The check inside the definition must carry the same width as the declaration, 6 from b.bmp.
    // A mixture of the runs would show 4 in one of the two files.
    EXPECT_NE(ReadFile(dir / "p.c").find("P_WIDTH != 6"), std::string::npos);
    // Compiling runs the definition's own check against the declaration beside it, so height and
    // size are compared as well, not just the width looked for above.
    const std::string compile = std::string("'") + BMP332_C_COMPILER + "' -fsyntax-only p.c";
    EXPECT_EQ(RunProgram("/bin/sh", {"-c", compile}, dir.path()).status, 0);
}

}  // namespace
