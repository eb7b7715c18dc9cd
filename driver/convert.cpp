#include "convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bitmap/bitmap.h"
#include "options.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/std_streams.h"
#include "platform/store_memory.h"

namespace {

// The prologue holds the height and width in byte elements.
constexpr std::uint32_t kPrologueLimit = 255;

enum OptionId {
    kHelp,
    kVersion,
    kQuiet,
    kDither,
    kDeclaration,
    kAttribute,
    kInclude,
    kAlign,
    kNoPrologue,
    kForm,
};

const std::vector<OptionSpec> kOptions = {
    {"help", 'h', false, kHelp},
    {"version", 0, false, kVersion},
    {"quiet", 'q', false, kQuiet},
    {"dither", 0, false, kDither},
    {"declaration", 0, true, kDeclaration},
    {"attribute", 0, true, kAttribute},
    {"include", 0, true, kInclude},
    {"align", 0, true, kAlign},
    {"no-prologue", 0, false, kNoPrologue},
    {"form", 0, true, kForm},
};

// The largest alignment --align takes.
constexpr unsigned kMaxAlign = 4096;

const char kHelpText[] =
    "Converts a Windows BMP image into a C header that declares the picture as\n"
    "a const unsigned char array: 8, the height, the width, then one RGB 3-3-2\n"
    "byte per pixel, top row first.\n"
    "\n"
    "  <infile>              the BMP file to read; - reads standard input\n"
    "  <outheader>           the header to write; - (or /dev/stdout) writes\n"
    "                        standard output, and the report line then goes to\n"
    "                        standard error\n"
    "  <arrayname>           the name of the array, inserted as given\n"
    "  -q, --quiet           print no report line\n"
    "      --dither          diffuse each pixel's error onto its neighbours\n"
    "                        (Floyd-Steinberg), for photographs and gradients\n"
    "      --declaration=FILE\n"
    "                        also write FILE, a header that declares the array\n"
    "                        (extern, with its size) and defines NAME_WIDTH,\n"
    "                        NAME_HEIGHT and NAME_SIZE; <outheader> then holds\n"
    "                        the definition, which includes FILE, for one C or\n"
    "                        C++ file to compile\n"
    "      --form=FORM       how the definition spells the bytes: auto (the\n"
    "                        default: string literals for C compilers known to\n"
    "                        take them, GCC, Clang, TCC and SDCC, chosen by #if,\n"
    "                        the braced list elsewhere), strings (C only, the\n"
    "                        fastest to compile) or list (any C or C++ compiler);\n"
    "                        needs --declaration\n"
    "      --attribute=TEXT  TEXT after the array's declarator wherever it is\n"
    "                        declared or defined (PROGMEM, a section attribute);\n"
    "                        may be given more than once\n"
    "      --include=HEADER  #include <HEADER> before the declaration (\"HEADER\"\n"
    "                        or <HEADER> given so is written as given); may be\n"
    "                        given more than once\n"
    "      --align=N         the array starts at a multiple of N bytes, a power\n"
    "                        of two from 1 to 4096 (alignas, _Alignas)\n"
    "      --no-prologue     the array holds the pixels alone, top row first\n"
    "  -h, --help            print this help and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "Exit status: 0 when the header was written, 1 when the conversion failed,\n"
    "2 for wrong arguments.\n"
    "See bmp332(1) for the header's format and the BMP files read.\n";

bool IsIdentifier(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool HoldsControlCharacter(const std::string& name)
{
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

// The folder a file's name is looked up in, links and ".." resolved as the
// system resolves them; the file's own last link is not followed, since a
// compiler reads a file through the name it was given.
std::filesystem::path RealFolder(const std::string& file, std::error_code& ec)
{
    namespace fs = std::filesystem;
    // Paths are UTF-8 text; u8path keeps names beyond ASCII on Windows.
    const fs::path folder = fs::absolute(fs::u8path(file), ec).parent_path();
    if (ec)
        return {};
    return fs::weakly_canonical(folder, ec);
}

// The include name of the declaration header as seen from the definition:
// its path relative to the definition's folder. Both folders are resolved
// first: "lnk/def.c", with lnk a link to a/b, must include "../d.h" to
// reach a/d.h, which the text of the paths alone does not tell.
std::string IncludeName(const std::string& declaration, const std::string& definition)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path name = fs::u8path(declaration).filename();
    const fs::path declFolder = RealFolder(declaration, ec);
    if (ec || NamesStandardOutput(definition))
        return name.generic_u8string();
    const fs::path from = RealFolder(definition, ec);
    const fs::path relative = (declFolder / name).lexically_relative(from);
    if (ec || relative.empty())
        return name.generic_u8string();
    return relative.generic_u8string();
}

// The keywords of C (C23 included) and C++ (C++20 included): names no
// array can have.
bool IsKeyword(const std::string& name)
{
    static const char* const kKeywords[] = {
        "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32",
        "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "alignas",
        "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char",
        "char16_t", "char32_t", "char8_t", "class", "co_await", "co_return", "co_yield", "compl", "concept",
        "const", "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete",
        "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
        "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not",
        "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
        "reinterpret_cast", "requires", "restrict", "return", "short", "signed", "sizeof", "static",
        "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true",
        "try", "typedef", "typeid", "typename", "typeof", "typeof_unqual", "union", "unsigned", "using",
        "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    };
    for (const char* keyword : kKeywords) {
        if (name == keyword)
            return true;
    }
    return false;
}

// Whether two paths name one file: the same device and inode where both
// exist, else the same path once resolved, links included.
bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path pa = fs::u8path(a), pb = fs::u8path(b);
    if (fs::exists(pa, ec) && fs::exists(pb, ec))
        return fs::equivalent(pa, pb, ec) && !ec;
    // Links are followed to the end, dangling ones too (writing through a
    // dangling link creates its target); the path is made absolute first,
    // since one none of whose folders exists would stay relative.
    auto resolve = [&ec](fs::path p) {
        p = fs::absolute(p, ec);
        for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
            const fs::path target = fs::read_symlink(p, ec);
            if (ec)
                break;
            p = target.is_absolute() ? target : p.parent_path() / target;
        }
        return fs::weakly_canonical(p, ec);
    };
    const fs::path ra = resolve(pa);
    if (ec)
        return false;
    const fs::path rb = resolve(pb);
    return !ec && ra == rb;
}

// Whether a name can stand between the quotes of #include "...": no quote
// or backslash, no control character, no "??" that a trigraph could make
// of it, no "/*" or "//" that would start a comment.
bool FitsAnInclude(const std::string& name)
{
    return !name.empty() && !HoldsControlCharacter(name) && name.find_first_of("\"\\") == std::string::npos &&
           name.find("??") == std::string::npos && name.find("/*") == std::string::npos &&
           name.find("//") == std::string::npos;
}

// Why a text cannot stand in the header as given; empty when it can.
std::string TextProblem(const std::string& text)
{
    if (text.empty())
        return "it is empty";
    if (HoldsControlCharacter(text))
        return "it holds a control character";
    return {};
}

// The #include operand for HEADER: as given when it carries its own quotes
// or angle brackets, else in angle brackets. Empty when it cannot stand in
// an #include line.
std::string IncludeOperand(const std::string& header)
{
    if (!TextProblem(header).empty())
        return {};
    const char first = header.front();
    if (first == '<' || first == '"') {
        const char last = first == '<' ? '>' : '"';
        if (header.size() < 3 || header.back() != last || header.find(last, 1) != header.size() - 1)
            return {};
        return header;
    }
    if (header.find_first_of("<>\"") != std::string::npos)
        return {};
    return "<" + header + ">";
}

// The options that shape the header, checked. False, with the reason in
// `problem`, when one of them has a value the header cannot take.
bool ReadHeaderOptions(const CommandLine& line, HeaderOptions& options, std::string& problem)
{
    options.dither = line.Has(kDither);
    options.prologue = !line.Has(kNoPrologue);
    for (const std::string& text : line.Values(kAttribute)) {
        const std::string why = TextProblem(text);
        if (!why.empty()) {
            problem = "invalid --attribute: " + why;
            return false;
        }
        options.attributes += (options.attributes.empty() ? "" : " ") + text;
    }
    for (const std::string& header : line.Values(kInclude)) {
        const std::string operand = IncludeOperand(header);
        if (operand.empty()) {
            const std::string why = TextProblem(header);
            problem = "invalid --include: " + (why.empty() ? "'" + header + "' cannot stand in an #include line" : why);
            return false;
        }
        options.includes.push_back(operand);
    }
    if (line.Has(kAlign)) {
        const std::string text = line.Value(kAlign);
        unsigned long value = 0;
        bool digits = !text.empty() && text.size() <= 5;
        for (char c : text) {
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        if (!digits || value == 0 || value > kMaxAlign || (value & (value - 1)) != 0) {
            problem = "invalid --align value '" + text + "': it must be a power of two from 1 to " +
                      std::to_string(kMaxAlign);
            return false;
        }
        options.align = static_cast<unsigned>(value);
    }
    if (line.Has(kForm)) {
        const std::string form = line.Value(kForm);
        if (!line.Has(kDeclaration)) {
            problem = "--form needs --declaration: it shapes the definition that goes with the declaration";
            return false;
        }
        if (form == "auto") {
            options.form = DefinitionForm::Auto;
        } else if (form == "strings") {
            options.form = DefinitionForm::Strings;
        } else if (form == "list") {
            options.form = DefinitionForm::List;
        } else {
            problem = "invalid --form value '" + form + "': it must be auto, strings or list";
            return false;
        }
    }
    return true;
}

// One conversion as the command line asks for it.
struct Request {
    std::string inPath, outPath, arrayName, declaration;
    std::string inName;  // the input in messages
    bool declare = false;
    bool quiet = false;
    bool toStandardOutput = false;
    HeaderOptions options;
};

// What CheckRequest returns for a request that may go ahead.
constexpr int kGoAhead = -1;

// Reads and checks the conversion the command line asks for, before any
// file is read or written: kGoAhead, or the exit status once the problem
// has been said.
int CheckRequest(const CommandLine& line, const Tool& tool, Request& r)
{
    r.inPath = line.positional[0];
    r.outPath = line.positional[1];
    r.arrayName = line.positional[2];
    r.inName = r.inPath == "-" ? "standard input" : r.inPath;
    r.toStandardOutput = NamesStandardOutput(r.outPath);
    r.declaration = line.Value(kDeclaration);
    r.declare = line.Has(kDeclaration);
    r.quiet = line.Has(kQuiet);
    const std::string& name = r.arrayName;

    if (name.empty() || HoldsControlCharacter(name)) {
        std::fprintf(stderr, "bmp332: invalid array name: %s\n",
                     name.empty() ? "it is empty" : "it holds a control character");
        return kExitFailure;
    }
    if (IsKeyword(name)) {
        if (r.declare) {
            std::fprintf(stderr, "bmp332: invalid array name: %s is a C or C++ keyword\n", name.c_str());
            return kExitUsage;
        }
        std::fprintf(stderr, "bmp332: warning: array name %s is a C or C++ keyword; it is inserted as given\n",
                     name.c_str());
    }
    if (!IsIdentifier(name)) {
        if (r.declare) {
            std::fprintf(stderr, "bmp332: invalid array name: %s is not a C identifier, which --declaration needs\n",
                         name.c_str());
            return kExitFailure;
        }
        std::fprintf(stderr, "bmp332: warning: array name %s is not a C identifier; it is inserted as given\n",
                     name.c_str());
    }
    if (r.declare && (r.declaration.empty() || NamesStandardOutput(r.declaration))) {
        std::fprintf(stderr, "bmp332: --declaration needs the path of a file\n");
        PrintUsage(tool, stderr);
        return kExitUsage;
    }
    std::string optionProblem;
    if (!ReadHeaderOptions(line, r.options, optionProblem)) {
        std::fprintf(stderr, "bmp332: %s\n", optionProblem.c_str());
        return kExitUsage;
    }
    if (!r.declare)
        return kGoAhead;
    // The declaration may replace neither the picture nor the definition,
    // and must be a name the definition can include.
    const char* problem = nullptr;
    if (r.inPath != "-" && SameFile(r.declaration, r.inPath))
        problem = "names the input";
    else if (!r.toStandardOutput && SameFile(r.declaration, r.outPath))
        problem = "names the same file as <outheader>, which holds the definition";
    else if (!FitsAnInclude(IncludeName(r.declaration, r.outPath)))
        problem = "cannot stand in the definition's #include \"...\"";
    if (problem != nullptr) {
        std::fprintf(stderr, "bmp332: --declaration=%s %s\n", r.declaration.c_str(), problem);
        return kExitUsage;
    }
    r.options.declarationInclude = IncludeName(r.declaration, r.outPath);
    return kGoAhead;
}

// Prints the report line, to standard error when the header goes to
// standard output, so that standard output holds the header alone. True
// when it was written (or not asked for); else false, with the errno of the
// failure (0 if the library gave none) in `error`.
bool Report(const Request& r, const CBitmap& image, int& error)
{
    if (r.quiet)
        return true;
    std::FILE* report = r.toStandardOutput ? stderr : stdout;
    errno = 0;
    std::fprintf(report, "Read bm %s width %u height %u bm %u\n", r.inPath.c_str(),
                 static_cast<unsigned>(image.Width()), static_cast<unsigned>(image.Height()),
                 static_cast<unsigned>(image.biBitCount()));
    return FlushedThrough(report, error);
}

// Writes the header, or the declaration and the definition as one: the
// exit status, after the error line if it failed.
int WriteOutput(const Tool& tool, const Request& r, CBitmap& image)
{
    std::string failed = r.outPath;
    const bool written = r.declare ? image.WritePair(r.declaration, r.outPath, r.arrayName, r.options, failed)
                                   : image.WriteHeader(r.outPath, r.arrayName, r.options);
    if (written)
        return kExitSuccess;
    // Memory that ran out is the picture's; anything else is the file's.
    const std::string subject = image.error.code == ErrorCode::OutOfMemory ? r.inName
                                : failed == r.outPath && r.toStandardOutput ? "standard output"
                                                                           : failed;
    PrintError(tool, subject, image.error);
    return kExitFailure;
}

}  // namespace

int RunConverter(int argc, char** argv)
{
    PrepareStandardStreams();
    const Tool tool = MakeTool("bmp332", "<infile> <outheader> <arrayname>", argc, argv);
    const CommandLine line = ParseCommandLine(argc, argv, kOptions);

    if (line.Has(kHelp)) {
        PrintUsage(tool, stdout);
        std::printf("   or: %s [options] %s\n\n", tool.program, tool.arguments);
        std::fputs(kHelpText, stdout);
        return FinishStandardOutput(tool, kExitSuccess);
    }
    if (line.Has(kVersion)) {
        PrintVersion(tool);
        return FinishStandardOutput(tool, kExitSuccess);
    }
    if (!line.problem.empty()) {
        std::fprintf(stderr, "bmp332: %s\n", line.problem.c_str());
        PrintUsage(tool, stderr);
        return kExitUsage;
    }
    if (line.positional.size() < 3) {
        PrintUsage(tool, stdout);
        FinishStandardOutput(tool, kExitUsage);
        return kExitUsage;
    }
    Request request;
    const int checked = CheckRequest(line, tool, request);
    if (checked != kGoAhead)
        return checked;

    CBitmap image;
    image.storeAllocator = PlatformStoreAllocator();
    InputFile input;
    if (request.inPath == "-")
        input.OpenStandardInput();
    const bool loaded = request.inPath == "-" ? image.Load(input) : image.Load(request.inPath);
    if (!loaded) {
        PrintError(tool, request.inName, image.error);
        return kExitFailure;
    }
    if (!request.options.prologue && (image.Width() == 0 || image.Height() == 0)) {
        std::fprintf(stderr, "bmp332: %s: the picture has no pixels, and with --no-prologue the array "
                     "would be empty, which C does not allow\n", request.inName.c_str());
        return kExitFailure;
    }

    int reportError = 0;
    const bool reported = Report(request, image, reportError);
    if (!request.declare && request.options.prologue &&
        (image.Width() > kPrologueLimit || image.Height() > kPrologueLimit)) {
        std::fprintf(stderr,
                     "bmp332: warning: %s: width %u and height %u do not both fit the prologue's "
                     "byte elements (at most 255); C compilers warn and C++ compilers reject the "
                     "narrowing\n",
                     request.inName.c_str(), static_cast<unsigned>(image.Width()),
                     static_cast<unsigned>(image.Height()));
    }
    const int written = WriteOutput(tool, request, image);
    if (written != kExitSuccess)
        return written;
    // The header is written even when the report line was not; the run
    // then fails all the same.
    if (!reported) {
        PrintError(tool, "standard output", Error::System(ErrorCode::WriteOutput, reportError));
        return kExitFailure;
    }
    return kExitSuccess;
}
