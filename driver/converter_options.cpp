/*
 * Defines the converter's options as one table, together with the checks that judge their values
 * and the functions that later read them. A check returns an empty string for a value it accepts
 * and the message to print for one it refuses. The reading functions repeat no checks, so they may
 * be called only on text that its check let through. The tool's description points at the same
 * table, which gives the parse and the help one source.
 */
#include "converter_options.h"

#include <algorithm>

#include "array_name.h"
#include "pixel_options.h"

namespace {

// The largest alignment --align takes.
constexpr unsigned kMaxAlign = 4096;

// Why a text cannot stand in the header as given; empty when it can.
std::string TextProblem(const std::string& text)
{
    // The empty test comes first so that callers such as OperandOf() may use front() and back()
    // once this returns nothing. Control characters include the newline, which would end an
    // #include line early.
    if (text.empty())
        return "it is empty";
    if (HoldsControlCharacter(text))
        return "it holds a control character";
    return {};
}

// The #include operand, or empty when the value cannot stand in an
// #include line.
std::string OperandOf(const std::string& header)
{
    if (!TextProblem(header).empty())
        return {};
    const char first = header.front();
    if (first == '<' || first == '"') {
        const char last = first == '<' ? '>' : '"';
        // The closing mark must be the last character and occur nowhere before it. The search
        // starts at 1 because an opening quote equals its closing one: in "a"b" it finds the quote
        // at 2, not the one at 4, and the value is refused. The size test refuses an empty pair
        // such as <>.
        if (header.size() < 3 || header.back() != last || header.find(last, 1) != header.size() - 1)
            return {};
        return header;
    }
    // A bare name gets its own brackets, so it may hold no mark that would clash with them: a.h
    // becomes <a.h>, while a>b.h is refused.
    if (header.find_first_of("<>\"") != std::string::npos)
        return {};
    return "<" + header + ">";
}

// The check of an option whose text stands in the header as given.
template <const char* kOption> std::string CheckText(const std::string& text)
{
    const std::string why = TextProblem(text);
    return why.empty() ? why : std::string("invalid --") + kOption + ": " + why;
}

// A string literal cannot be a template argument, but an array with static storage can, so each
// option name that CheckText() puts in its message is a named array here.
constexpr char kAttributeName[] = "attribute";
constexpr char kQualifierName[] = "qualifier";
constexpr char kDefinitionAttributeName[] = "definition-attribute";

std::string CheckInclude(const std::string& header)
{
    // Asks the same function that IncludeOperand() uses, so a value accepted here has a usable
    // operand later.
    if (!OperandOf(header).empty())
        return {};
    const std::string why = TextProblem(header);
    return "invalid --include: " + (why.empty() ? "'" + header + "' cannot stand in an #include line" : why);
}

std::string CheckAlign(const std::string& text)
{
    unsigned long value = 0;
    // Five characters at most keep `value` far from overflow, and leading zeros within that length
    // pass. A character that is no digit spoils `value`, but `digits` then stays false and the
    // value is refused.
    bool digits = !text.empty() && text.size() <= 5;
    for (char c : text) {
        digits = digits && c >= '0' && c <= '9';
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32.
    // Zero would pass that test too, so it is refused by itself.
    if (!digits || value == 0 || value > kMaxAlign || (value & (value - 1)) != 0)
        return "invalid --align value '" + text + "': it must be a power of two from 1 to " + std::to_string(kMaxAlign);
    return {};
}

std::string CheckSplit(const std::string& text)
{
    std::uint64_t value = 0;
    // Ten characters reach at most 9999999999, which 64 bits hold, so the comparison with the
    // 32-bit limit sees the true number and not a wrapped one.
    bool digits = !text.empty() && text.size() <= 10;
    for (char c : text) {
        digits = digits && c >= '0' && c <= '9';
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!digits || value == 0 || value > 0xFFFFFFFFu)
        return "invalid --split value '" + text + "': it must be a number of bytes from 1 to 4294967295";
    return {};
}

std::string CheckForm(const std::string& form)
{
    if (form == "auto" || form == "strings" || form == "list")
        return {};
    return "invalid --form value '" + form + "': it must be auto, strings or list";
}

// Rows stand in the order of the ConverterOption ids, which is also the order of the help. The
// last field is the check; it is null for options without a value and for --declaration, whose
// file name is not judged here. Line breaks inside the help texts are placed by hand.
const std::vector<OptionRule> kRules = {
    {kQuiet, "quiet", 'q', nullptr, "print no report line", nullptr},
    {kDither, "dither", 0, nullptr,
     "diffuse each pixel's error onto its neighbours\n(Floyd-Steinberg), for photographs and gradients", nullptr},
    {kDeclaration, "declaration", 0, "FILE",
     "also write FILE, a header that declares the array\n(extern, with its size) and defines NAME_WIDTH,\n"
     "NAME_HEIGHT and NAME_SIZE; <outheader> then holds\nthe definition, which includes FILE, for one C or\n"
     "C++ file to compile",
     nullptr},
    {kForm, "form", 0, "FORM",
     "how the definition spells the bytes: auto (the\ndefault: string literals for C compilers known to\n"
     "take them, GCC, Clang, TCC and SDCC, chosen by #if,\nthe braced list elsewhere), strings (C only, the\n"
     "fastest to compile) or list (any C or C++ compiler);\nneeds --declaration",
     CheckForm},
    {kAttribute, "attribute", 0, "TEXT",
     "TEXT after the array's declarator wherever it is\ndeclared or defined (PROGMEM, a section attribute);\n"
     "may be given more than once",
     CheckText<kAttributeName>},
    {kInclude, "include", 0, "HEADER",
     "#include <HEADER> before the declaration (\"HEADER\"\nor <HEADER> given so is written as given); may be\n"
     "given more than once",
     CheckInclude},
    {kAlign, "align", 0, "N",
     "the array starts at a multiple of N bytes, a power\nof two from 1 to 4096 (alignas, _Alignas)", CheckAlign},
    {kBackground, "background", 0, "RRGGBB",
     "composite every pixel over this colour (six hex\ndigits) by its alpha, before the colours are coded",
     CheckBackground},
    {kTransparent, "transparent", 0, "CODE",
     "pixels whose alpha is below 128 take CODE (0 to\n255, or 0xE3), which no opaque pixel then takes;\n"
     "the declaration defines NAME_TRANSPARENT",
     CheckTransparent},
    {kLayout, "layout", 0, "LAYOUT",
     "the order of the fields in the byte, from its\nhighest bit: RRRGGGBB (the default), RRRBBGGG,\n"
     "GGGRRRBB, GGGBBRRR, BBRRRGGG or BBGGGRRR",
     CheckLayout},
    {kLevels, "levels", 0, "LEVELS",
     "what each code shows on the target, which\n--dither aims at: R:r0,...,r7/G:g0,...,g7/B:b0,...,b3\n"
     "(8-bit intensities, each list rising)",
     CheckLevels},
    {kMachine, "machine", 0, "NAME",
     "the layout, levels and key colour of a machine:\nnext, msx2, uzebox or rgb332; options after it\n"
     "override its parts",
     CheckMachine},
    {kQualifier, "qualifier", 0, "TEXT",
     "TEXT before \"const unsigned char\" wherever the\narray is declared or defined (__flash, __code);\n"
     "may be given more than once",
     CheckText<kQualifierName>},
    {kDefinitionAttribute, "definition-attribute", 0, "TEXT",
     "TEXT after the declarator of the definition only\n(DRAM_ATTR, a section named with __COUNTER__); may\n"
     "be given more than once",
     CheckText<kDefinitionAttributeName>},
    {kRaw, "raw", 0, nullptr,
     "<outheader> receives the bytes alone (the prologue\nunless --no-prologue, then the pixels), for BLOAD,\n"
     "INCBIN or objcopy",
     nullptr},
    {kSplit, "split", 0, "BYTES",
     "cut the array into pieces of at most BYTES bytes,\nNAME_0, NAME_1, ... (with --raw, files OUTHEADER.0,\n"
     "OUTHEADER.1, ...); the declaration defines NAME_PARTS\nand each NAME_k_SIZE",
     CheckSplit},
    {kSplitRows, "split-rows", 0, nullptr, "with --split, cut between rows only: a row never\nstraddles two pieces",
     nullptr},
    {kNoPrologue, "no-prologue", 0, nullptr, "the array holds the pixels alone, top row first", nullptr},
    {kStrict, "strict", 0, nullptr,
     "fail, writing nothing, where the picture only\nwarns: a file that ends early, a short palette, a\n"
     "run-length command outside the picture, sizes the\nprologue cannot hold",
     nullptr},
    {kHelp, "help", 'h', nullptr, "print this help and exit", nullptr},
    {kVersion, "version", 0, nullptr, "print the version and exit", nullptr},
};

// The count of 3 must agree with the usage text and the rows of argument help, since StartTool()
// ends the run when fewer are given. The description keeps only a pointer to kRules, which lives
// as long as the program.
const ToolSpec kTool = {
    "bmp332",
    "<infile> <outheader> <arrayname>",
    3,
    "Converts a BMP or PNG image into a C header that declares the picture as\n"
    "a const unsigned char array: 8, the height, the width, then one RGB 3-3-2\n"
    "byte per pixel, top row first.",
    {{"<infile>", "the BMP or PNG file to read; - reads standard\ninput"},
     {"<outheader>",
      "the header to write; - (or /dev/stdout) writes\nstandard output, and the report line then goes to\n"
      "standard error"},
     {"<arrayname>", "the name of the array, inserted as given"}},
    &kRules,
    kHelp,
    kVersion,
    "Exit status: 0 when the header was written, 1 when the conversion failed,\n"
    "2 for wrong arguments.\n"
    "See bmp332(1) for the header's format and the BMP and PNG files read.\n",
};

}  // namespace

const std::vector<OptionRule>& ConverterOptions()
{
    return kRules;
}

const ToolSpec& ConverterTool()
{
    return kTool;
}

std::uint64_t SplitValue(const std::string& text)
{
    // Throws on text without a leading number and would ignore anything after the digits;
    // CheckSplit() rules out both.
    return std::stoull(text);
}

unsigned AlignValue(const std::string& text)
{
    // The cast loses nothing, as CheckAlign() allows no more than 4096.
    return static_cast<unsigned>(std::stoul(text));
}

DefinitionForm FormValue(const std::string& text)
{
    // Any other text reads as Auto, so a misspelt form is caught by CheckForm() alone.
    return text == "strings" ? DefinitionForm::Strings : text == "list" ? DefinitionForm::List : DefinitionForm::Auto;
}

std::array<std::uint8_t, 3> BackgroundValue(const std::string& text)
{
    // The result is dereferenced without a test, so the text must have passed CheckBackground().
    return *ColourValue(text);
}

std::string IncludeOperand(const std::string& header)
{
    // Gives an empty string for a value that CheckInclude() refuses.
    return OperandOf(header);
}

bool FitsAnInclude(const std::string& name)
{
    return !name.empty() && !HoldsControlCharacter(name) && name.find_first_of("\"\\") == std::string::npos &&
           name.find("??") == std::string::npos && name.find("/*") == std::string::npos &&
           name.find("//") == std::string::npos;
}
