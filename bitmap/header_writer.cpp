// The C header: a comment line, the declaration, the prologue (8, height,
// width) and one RGB 3-3-2 byte per pixel, the picture's top row first, one
// line per row. Rows are formatted from a table into a large buffer that is
// written in big blocks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bitmap.h"
#include "c_text.h"
#include "dither.h"
#include "row_ditherer.h"
#include "platform/byte_sink.h"

namespace {

using namespace c_text;

// The RGB 3-3-2 byte of a stored pixel: red bits 7-5, green bits 4-2,
// blue bits 1-0, from the pixel's bytes red, green, blue read as one
// little-endian word.
inline unsigned Rgb332(const std::uint8_t* p)
{
    const std::uint32_t v = LoadLE32(p);
    return (v & 0xE0u) | ((v >> 11) & 0x1Cu) | ((v >> 22) & 0x03u);
}

// The prologue holds the height and width in byte elements.
constexpr std::uint32_t kPrologueLimit = 255;

// The array's name and the names made from it, worked out once for all
// the files of a run: the prefix of the size macros is the name
// upper-cased.
struct ArrayNames {
    explicit ArrayNames(const std::string& name)
        : array(name)
        , prefix(name)
    {
        for (char& c : prefix) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        size = prefix + "_SIZE";
    }
    std::string array;
    std::string prefix;  // NAME
    std::string size;  // NAME_SIZE
};

// Hands the codes of every row to `rows`, in display order (the picture's
// top row first: the last stored row of a bottom-up file, the first of a
// top-down one, as the reader decided): rows.Row(codes, count), a byte a
// pixel. A picture without a store hands over empty rows. False as soon as `rows` fails.
template <typename RowSink> bool ForEachRow(const CBitmap& image, const HeaderOptions& options, RowSink& rows)
{
    const std::uint32_t height = image.Height();
    const std::uint32_t width = image.Width();
    const bool topDown = image.rowOrder == RowOrder::TopDown;
    auto storedRow = [&](std::uint32_t i) {
        const std::uint32_t r = topDown ? i : height - 1 - i;
        return image.pixels + static_cast<std::size_t>(r) * width * 4;
    };
    // Codes are worked out in RRRGGGBB order, the key too, and placed in
    // the layout last.
    const bool keyed = options.transparent.has_value();
    const std::uint8_t key = keyed ? FromLayout(*options.transparent, options.layout) : 0;
    const std::uint8_t substitute = keyed ? KeySubstitute(key, options.levels) : 0;
    const bool relayout = options.layout != ByteLayout::RRRGGGBB;
    std::uint8_t placed[256];
    for (unsigned code = 0; code < 256; ++code)
        placed[code] = ToLayout(static_cast<std::uint8_t>(code), options.layout);
    std::vector<std::uint8_t> inLayout(relayout && image.pixels != nullptr ? width : 0);
    auto hand = [&](const std::uint8_t* codes) {
        if (!relayout)
            return rows.Row(codes, width);
        for (std::size_t c = 0; c < width; ++c)
            inLayout[c] = placed[codes[c]];
        return rows.Row(inLayout.data(), width);
    };

    std::unique_ptr<Ditherer> ditherer;
    std::unique_ptr<RowDitherer> rowDitherer;
    if (options.dither && image.pixels != nullptr && (keyed || options.levels != ShownLevels::Repeated()))
        rowDitherer = std::make_unique<RowDitherer>(width, options.levels,
                                                    keyed ? std::optional<std::uint8_t>(key) : std::nullopt);
    else if (options.dither && image.pixels != nullptr)
        ditherer = std::make_unique<Ditherer>(width, height);
    std::vector<std::uint8_t> codes(image.pixels != nullptr && !ditherer ? width : 0);
    for (std::uint32_t i = 0; i < height; ++i) {
        if (image.pixels == nullptr) {
            if (!rows.Row(nullptr, 0))
                return false;
            continue;
        }
        if (rowDitherer) {
            rowDitherer->DitherRow(storedRow(i), codes.data());
            if (!hand(codes.data()))
                return false;
        } else if (ditherer) {
            // The ditherer works out a band of rows at once.
            const unsigned band = ditherer->BandRows();
            const unsigned inBand = i % band;
            if (inBand == 0) {
                const std::uint8_t* bandRows[Ditherer::kMaxRows];
                const unsigned count = static_cast<unsigned>(std::min<std::uint32_t>(band, height - i));
                for (unsigned k = 0; k < count; ++k)
                    bandRows[k] = storedRow(i + k);
                ditherer->DitherRows(bandRows, count);
            }
            if (!hand(ditherer->Codes(inBand)))
                return false;
        } else {
            // A loop compilers vectorise.
            const std::uint8_t* src = storedRow(i);
            for (std::size_t c = 0; c < width; ++c)
                codes[c] = static_cast<std::uint8_t>(Rgb332(src + 4 * c));
            if (keyed)
                KeyRow(src, codes.data(), width, key, substitute);
            if (!hand(codes.data()))
                return false;
        }
    }
    return true;
}

// Where the array is named: declared (extern) or defined.
enum class Naming { Declared, Defined };

// The array's type and declarator: the qualifiers, "const unsigned char",
// its name, its size (empty for an array sized by its elements) and the
// attributes that stand after it (a definition's own last).
std::string Declarator(const std::string& arrayName, const std::string& size, const HeaderOptions& options,
                       Naming naming)
{
    std::string text = options.qualifiers.empty() ? "" : options.qualifiers + " ";
    text += "const unsigned char " + arrayName + "[" + size + "]";
    if (!options.attributes.empty())
        text += " " + options.attributes;
    if (naming == Naming::Defined && !options.definitionAttributes.empty())
        text += " " + options.definitionAttributes;
    return text;
}

std::string Includes(const HeaderOptions& options)
{
    std::string text;
    for (const std::string& header : options.includes)
        text += "#include " + header + "\n";
    return text;
}

// The lines that align the array's declaration or definition: the
// standard spelling of C++ and of C11, GCC's attribute for older C
// dialects, and one clear error for a compiler that has none of them.
std::string AlignLines(unsigned align)
{
    if (align <= 1)
        return {};  // every array starts at a multiple of 1
    const std::string n = std::to_string(align);
    // C++ before C++11 has no alignas (MSVC says its version in _MSVC_LANG).
    return "#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))\n"
           "alignas(" +
           n +
           ")\n"
           "#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L && "
           "!defined(__SDCC)\n"
           "_Alignas(" +
           n +
           ")\n"
           "#elif defined(__GNUC__) || defined(__TINYC__)\n"
           "__attribute__((aligned(" +
           n +
           ")))\n"
           "#else\n"
           "#error \"bmp332 --align=" +
           n +
           ": this compiler cannot align the array; convert without --align\"\n"
           "#endif\n";
}

// The array's bytes as a braced list: the prologue (when there is one) on
// the first line, then a line for each row. The plain header ends without a
// line end.
bool PutList(BlockWriter& out, const CBitmap& image, const HeaderOptions& options)
{
    const bool definition = std::holds_alternative<DefinitionHeader>(options.kind);
    static const ElementTable table;
    if (options.prologue) {
        // A definition holds in the prologue what a C compiler stores of the
        // plain header's elements, their low 8 bits.
        const unsigned mask = definition ? 0xFFu : 0xFFFFFFFFu;
        char prologue[64];
        const int length =
            std::snprintf(prologue, sizeof prologue, "\n  0x%x, 0x%x, 0x%x,", 8u,
                          static_cast<unsigned>(image.Height()) & mask, static_cast<unsigned>(image.Width()) & mask);
        out.Put(prologue, static_cast<std::size_t>(length));
    }
    ListRows rows {out, table};
    if (!ForEachRow(image, options, rows))
        return false;
    out.Put(definition ? "\n};\n" : "\n};", definition ? 4 : 3);
    return true;
}

// The definition's bytes as string literals. Each C compiler that takes
// them is kept quiet: GCC and Clang about strings longer than C's minimum
// limit and, from GCC 15, about the missing terminating null (which the
// nonstring attribute says is meant); SDCC about the same null (its
// warning 147).
// One array's definition as string literals, its bytes from `feed`, which
// hands them to the StringPieces it is given.
template <typename Feed>
bool PutStringArray(BlockWriter& out, const std::string& declarator, const HeaderOptions& options, Feed&& feed)
{
    static const EscapeTable table;
    out.Put(std::string("#if !(") + kAsciiTest +
            ")\n"
            "#error \"bmp332: these string literals need an ASCII execution character set; convert with --form=list\"\n"
            "#endif\n");
    out.Put("#if defined(__GNUC__)\n"
            "#pragma GCC diagnostic push\n"
            "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n"
            "#endif\n"
            "#if defined(__SDCC)\n"
            "#pragma disable_warning 147\n"
            "#endif\n");
    out.Put(AlignLines(options.align));
    out.Put(declarator + "\n");
    out.Put("#if defined(__has_attribute)\n"
            "#if __has_attribute(nonstring)\n"
            "  __attribute__((nonstring))\n"
            "#endif\n"
            "#endif\n"
            "  =\n");
    StringPieces pieces {out, table};
    if (!feed(pieces))
        return false;
    pieces.Close();
    out.Put("  ;\n"
            "#if defined(__GNUC__)\n"
            "#pragma GCC diagnostic pop\n"
            "#endif\n");
    return true;
}

bool PutStrings(BlockWriter& out, const CBitmap& image, const ArrayNames& names, const HeaderOptions& options)
{
    return PutStringArray(out, Declarator(names.array, names.size, options, Naming::Defined), options,
                          [&](StringPieces& pieces) {
                              if (options.prologue) {
                                  const std::uint8_t prologue[3] = {8, static_cast<std::uint8_t>(image.Height() & 0xFF),
                                                                    static_cast<std::uint8_t>(image.Width() & 0xFF)};
                                  pieces.Row(prologue, 3);
                              }
                              return ForEachRow(image, options, pieces);
                          });
}

// The array's bytes cut into pieces of at most options.split bytes: the
// prologue's bytes (their low 8 bits) and every row's codes, kept whole
// with options.splitRows. `units` are where the prologue and each row end,
// for the lines of the braced list.
struct SplitBytes {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> units;  // end offsets, rising
    std::vector<std::size_t> starts;  // each piece's first offset; a piece ends where the next starts
};

SplitBytes CutIntoPieces(const CBitmap& image, const HeaderOptions& options)
{
    SplitBytes cut;
    if (options.prologue) {
        cut.bytes = {8, static_cast<std::uint8_t>(image.Height() & 0xFF),
                     static_cast<std::uint8_t>(image.Width() & 0xFF)};
        cut.units.push_back(3);
    }
    struct Collect {
        SplitBytes& cut;
        bool Row(const std::uint8_t* codes, std::size_t count)
        {
            cut.bytes.insert(cut.bytes.end(), codes, codes + count);
            cut.units.push_back(cut.bytes.size());
            return true;
        }
    } collect {cut};
    ForEachRow(image, options, collect);
    const std::size_t limit = static_cast<std::size_t>(options.split);
    cut.starts.push_back(0);
    if (options.splitRows) {
        // Whole units, as many as fit.
        std::size_t begin = 0;
        for (std::size_t end : cut.units) {
            if (end - cut.starts.back() > limit && begin > cut.starts.back())
                cut.starts.push_back(begin);
            begin = end;
        }
    } else {
        for (std::size_t at = limit; at < cut.bytes.size(); at += limit)
            cut.starts.push_back(at);
    }
    return cut;
}

// Hands piece k's bytes to `rows`, a unit's part at a time.
template <typename Rows> bool FeedPiece(const SplitBytes& cut, std::size_t k, Rows& rows)
{
    const std::size_t begin = cut.starts[k];
    const std::size_t end = k + 1 < cut.starts.size() ? cut.starts[k + 1] : cut.bytes.size();
    std::size_t at = begin;
    for (std::size_t unitEnd : cut.units) {
        if (unitEnd <= at)
            continue;
        const std::size_t stop = std::min(unitEnd, end);
        if (!rows.Row(cut.bytes.data() + at, stop - at))
            return false;
        at = stop;
        if (at == end)
            break;
    }
    return true;
}

std::string PieceName(const std::string& name, std::size_t k)
{
    return name + "_" + std::to_string(k);
}

// The definition's check that the declaration it includes comes from the
// same run: the declaration states the picture's width, height and size,
// and a declaration of another picture (written by a run that stopped
// before it put the definition in place, say) stops the compile instead of
// sizing the array wrong in silence. A declaration of the same sizes
// declares the same array, whatever its pixels.
std::string PairCheck(const CBitmap& image, const ArrayNames& names, const HeaderOptions& options,
                      const std::string& include)
{
    const std::uint64_t width = image.Width(), height = image.Height();
    const std::uint64_t size = (options.prologue ? 3 : 0) + width * height;
    return "#if !defined(" + names.size + ") || " + names.prefix + "_WIDTH != " + std::to_string(width) + " || " +
           names.prefix + "_HEIGHT != " + std::to_string(height) + " || " + names.size + " != " + std::to_string(size) +
           "\n#error \"bmp332: " + include + " and this definition of " + names.array +
           " come from different runs; convert again\"\n#endif\n";
}

// True in #if for the compilers whose definitions hold string literals,
// each macro once: "defined(__GNUC__) || ...".
std::string StringCompilerTest()
{
    static const char* const kMacros[] = {
#define STRING_COMPILER(cmake_id, macro, name) #macro,
#include "string_compilers.def"
#undef STRING_COMPILER
    };
    std::string test;
    for (const char* macro : kMacros) {
        const std::string term = std::string("defined(") + macro + ")";
        if (test.find(term) == std::string::npos)
            test += (test.empty() ? "" : " || ") + term;
    }
    return test;
}

// The first line: what the array holds before its pixels.
const char* FormatComment(const HeaderOptions& options)
{
    return options.prologue ? "/* header format : Bits Height Width */\n"
                            : "/* header format : Pixels, no prologue */\n";
}

// The header or the definition of an array cut into pieces, NAME_0,
// NAME_1, ..., each its own array.
bool WritePieces(const CBitmap& image, const ArrayNames& names, const HeaderOptions& options, BlockWriter& out)
{
    static const ElementTable table;
    const SplitBytes cut = CutIntoPieces(image, options);
    const DefinitionHeader* definition = std::get_if<DefinitionHeader>(&options.kind);
    auto list = [&](std::size_t k, const std::string& size) {
        out.Put(AlignLines(options.align));
        out.Put(Declarator(PieceName(names.array, k), size, options, Naming::Defined) + " = {");
        ListRows rows {out, table};
        const bool ok = FeedPiece(cut, k, rows);
        out.Put(definition != nullptr || k + 1 < cut.starts.size() ? "\n};\n" : "\n};");
        return ok;
    };
    if (definition == nullptr) {
        out.Put(Includes(options));
        for (std::size_t k = 0; k < cut.starts.size(); ++k) {
            if (!list(k, ""))
                return false;
        }
        return out.Flush();
    }
    out.Put("#include \"" + definition->declarationInclude + "\"\n");
    out.Put(PairCheck(image, names, options, definition->declarationInclude));
    auto strings = [&](std::size_t k, const std::string& size) {
        return PutStringArray(out, Declarator(PieceName(names.array, k), size, options, Naming::Defined), options,
                              [&](StringPieces& pieces) { return FeedPiece(cut, k, pieces); });
    };
    const bool useStrings = definition->form != DefinitionForm::List;
    const bool useList = definition->form != DefinitionForm::Strings;
    if (definition->form == DefinitionForm::Auto)
        out.Put("#if !defined(__cplusplus) && (" + StringCompilerTest() + ") && " + kAsciiTest + "\n");
    for (int pass = 0; pass < 2; ++pass) {
        if ((pass == 0 && !useStrings) || (pass == 1 && !useList))
            continue;
        if (pass == 1 && useStrings)
            out.Put("#else\n");
        for (std::size_t k = 0; k < cut.starts.size(); ++k) {
            const std::string size = PieceName(names.prefix, k) + "_SIZE";
            if (!(pass == 0 ? strings(k, size) : list(k, size)))
                return false;
        }
    }
    if (definition->form == DefinitionForm::Auto)
        out.Put("#endif\n");
    return out.Flush();
}

bool WriteArrayText(const CBitmap& image, const ArrayNames& names, const HeaderOptions& options, ByteSink& sink)
{
    BlockWriter out(sink);
    out.Put(FormatComment(options));
    if (options.split > 0)
        return WritePieces(image, names, options, out);
    const DefinitionHeader* definition = std::get_if<DefinitionHeader>(&options.kind);
    if (definition == nullptr) {
        out.Put(Includes(options));
        out.Put(AlignLines(options.align));
        out.Put(Declarator(names.array, "", options, Naming::Defined) + " = {");
        if (!PutList(out, image, options))
            return false;
        return out.Flush();
    }

    // The definition that goes with a declaration header: it includes that
    // header and takes the array's size from it.
    out.Put("#include \"" + definition->declarationInclude + "\"\n");
    out.Put(PairCheck(image, names, options, definition->declarationInclude));
    auto list = [&] {
        out.Put(AlignLines(options.align));
        out.Put(Declarator(names.array, names.size, options, Naming::Defined) + " = {");
        return PutList(out, image, options);
    };
    bool ok = true;
    switch (definition->form) {
    case DefinitionForm::Strings:
        ok = PutStrings(out, image, names, options);
        break;
    case DefinitionForm::List:
        ok = list();
        break;
    case DefinitionForm::Auto:
        out.Put("#if !defined(__cplusplus) && (" + StringCompilerTest() + ") && " + kAsciiTest + "\n");
        ok = PutStrings(out, image, names, options);
        if (ok) {
            out.Put("#else\n");
            ok = list();
            out.Put("#endif\n");
        }
        break;
    }
    return ok && out.Flush();
}

// The declaration header: the size macros and an extern declaration of the
// array, guarded so that it may be included any number of times.
std::string DeclarationText(const CBitmap& image, const ArrayNames& names, const HeaderOptions& options)
{
    const std::string& prefix = names.prefix;
    const std::string& arrayName = names.array;
    const std::uint64_t width = image.Width();
    const std::uint64_t height = image.Height();
    const std::uint64_t size = (options.prologue ? 3 : 0) + width * height;
    const std::string guard = "BMP332_" + prefix + "_H";
    std::string text;
    text += "/* " + arrayName + ": a " + std::to_string(width) + " x " + std::to_string(height) +
            " picture, written by bmp332.\n";
    text += options.prologue ? "   The array holds 8, the height and the width (each as its low 8 bits),\n"
                               "   then one RGB 3-3-2 byte per pixel, top row first. */\n"
                             : "   The array holds one RGB 3-3-2 byte per pixel, top row first. */\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    if (!options.includes.empty())
        text += Includes(options) + "\n";
    text += "#define " + prefix + "_WIDTH " + std::to_string(width) + "\n";
    text += "#define " + prefix + "_HEIGHT " + std::to_string(height) + "\n";
    text += "#define " + names.size + " " + std::to_string(size) + "\n";
    if (options.transparent) {
        char key[8];
        std::snprintf(key, sizeof key, "0x%02X", static_cast<unsigned>(*options.transparent));
        text += "#define " + prefix + "_TRANSPARENT " + key + "\n";
    }
    text += "\n";
    text += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    if (options.split > 0) {
        // Each piece's size, then each piece.
        const std::vector<std::uint64_t> pieces = image.PieceSizes(options);
        std::string sizes = "#define " + prefix + "_PARTS " + std::to_string(pieces.size()) + "\n";
        std::string externs;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const std::string pieceSize = PieceName(prefix, k) + "_SIZE";
            sizes += "#define " + pieceSize + " " + std::to_string(pieces[k]) + "\n";
            externs += AlignLines(options.align);
            externs += "extern " + Declarator(PieceName(arrayName, k), pieceSize, options, Naming::Declared) + ";\n";
        }
        const std::size_t cpp = text.rfind("#ifdef __cplusplus");
        text.insert(cpp, sizes + "\n");
        text += externs;
    } else {
        text += AlignLines(options.align);
        text += "extern " + Declarator(arrayName, names.size, options, Naming::Declared) + ";\n";
    }
    text += "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    return text;
}

}  // namespace

bool CBitmap::WriteHeader(ByteSink& sink, const std::string& arrayName, const HeaderOptions& options)
{
    error = Error {};
    try {
        return WriteArrayText(*this, ArrayNames(arrayName), options, sink);
    } catch (const std::bad_alloc&) {
        // The rows the writer keeps, a few bytes for each column when
        // dithering, did not fit beside the store.
        error = Error::Size(ErrorCode::OutOfMemory, Width(), Height());
        return false;
    }
}

std::vector<std::uint64_t> CBitmap::PieceSizes(const HeaderOptions& options) const
{
    if (options.split == 0)
        return {(options.prologue ? 3 : 0) + std::uint64_t {Width()} * Height()};
    const SplitBytes cut = CutIntoPieces(*this, options);
    std::vector<std::uint64_t> sizes;
    for (std::size_t k = 0; k < cut.starts.size(); ++k)
        sizes.push_back((k + 1 < cut.starts.size() ? cut.starts[k + 1] : cut.bytes.size()) - cut.starts[k]);
    return sizes;
}

bool CBitmap::WriteRawPiece(ByteSink& sink, const HeaderOptions& options, std::size_t piece)
{
    error = Error {};
    try {
        const SplitBytes cut = CutIntoPieces(*this, options);
        const std::size_t begin = cut.starts.at(piece);
        const std::size_t end = piece + 1 < cut.starts.size() ? cut.starts[piece + 1] : cut.bytes.size();
        return sink.Write(reinterpret_cast<const char*>(cut.bytes.data()) + begin, end - begin);
    } catch (const std::bad_alloc&) {
        error = Error::Size(ErrorCode::OutOfMemory, Width(), Height());
        return false;
    }
}

bool CBitmap::WriteRaw(ByteSink& sink, const HeaderOptions& options)
{
    // The bytes themselves, a row at a time.
    struct RawRows {
        BlockWriter& out;
        bool Row(const std::uint8_t* codes, std::size_t count)
        {
            out.Put(reinterpret_cast<const char*>(codes), count);
            return true;
        }
    };
    error = Error {};
    try {
        BlockWriter out(sink);
        if (options.prologue) {
            const char prologue[3] = {8, static_cast<char>(Height() & 0xFF), static_cast<char>(Width() & 0xFF)};
            out.Put(prologue, 3);
        }
        RawRows rows {out};
        ForEachRow(*this, options, rows);
        return out.Flush();
    } catch (const std::bad_alloc&) {
        error = Error::Size(ErrorCode::OutOfMemory, Width(), Height());
        return false;
    }
}

bool CBitmap::WriteDeclaration(ByteSink& sink, const std::string& arrayName, const HeaderOptions& options) const
{
    const std::string text = DeclarationText(*this, ArrayNames(arrayName), options);
    return sink.Write(text.data(), text.size());
}

void CBitmap::FormatHeader(const std::string& arrayName, std::string& out, const HeaderOptions& options) const
{
    StringSink sink(out);
    WriteArrayText(*this, ArrayNames(arrayName), options, sink);
}

std::string CBitmap::FormatDeclaration(const std::string& arrayName, const HeaderOptions& options) const
{
    return DeclarationText(*this, ArrayNames(arrayName), options);
}

Error CBitmap::HeaderRefusal(const HeaderOptions& options) const
{
    if (!options.prologue && (Width() == 0 || Height() == 0))
        return Error {ErrorCode::EmptyArray};
    // A row that a piece cannot hold whole.
    if (options.split > 0 && options.splitRows &&
        (Width() > options.split || (options.prologue && options.split < 3))) {
        Error why = Error::Size(ErrorCode::RowOverPiece, Width(), Height(), options.split);
        return why;
    }
    return Error {};
}

bool CBitmap::PrologueHoldsSizes(const HeaderOptions& options) const
{
    if (!options.prologue || std::holds_alternative<DefinitionHeader>(options.kind))
        return true;
    return Width() <= kPrologueLimit && Height() <= kPrologueLimit;
}
