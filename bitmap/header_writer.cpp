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
#include "dither.h"
#include "platform/byte_sink.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;  // fits the cache the copy to the file reads
constexpr std::size_t kElement = 6;  // "0xNN, "
constexpr std::size_t kSlack = 2;    // written past the last element, then overwritten

// "0xNN, " for every byte value, padded to 8 bytes so that one element is
// copied with one 8-byte store; the next element overwrites the padding.
struct ElementTable {
    char text[256][8];
    ElementTable()
    {
        static const char kHex[] = "0123456789abcdef";
        for (int v = 0; v < 256; ++v) {
            char* t = text[v];
            t[0] = '0';
            t[1] = 'x';
            t[2] = kHex[v >> 4];
            t[3] = kHex[v & 15];
            t[4] = ',';
            t[5] = ' ';
            t[6] = ' ';
            t[7] = ' ';
        }
    }
};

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
    explicit ArrayNames(const std::string& name) : array(name), prefix(name)
    {
        for (char& c : prefix) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        size = prefix + "_SIZE";
    }
    std::string array;
    std::string prefix;  // NAME
    std::string size;    // NAME_SIZE
};

// Collects text and hands it to the sink in blocks of kBufferSize bytes.
template <typename Sink>
class BlockWriter {
public:
    explicit BlockWriter(Sink& sink) : sink_(sink), buffer_(kBufferSize) {}

    void Put(const char* text, std::size_t size)
    {
        while (ok_ && size > 0) {
            if (used_ == buffer_.size())
                Flush();
            const std::size_t take = std::min(size, buffer_.size() - used_);
            std::memcpy(buffer_.data() + used_, text, take);
            used_ += take;
            text += take;
            size -= take;
        }
    }

    void Put(const std::string& text) { Put(text.data(), text.size()); }

    // Room for at least `size` bytes at the end of the buffer, or null once
    // the sink has failed.
    char* Room(std::size_t size)
    {
        if (buffer_.size() - used_ < size)
            Flush();
        return ok_ ? buffer_.data() + used_ : nullptr;
    }
    std::size_t Free() const { return buffer_.size() - used_; }
    // Counts `size` bytes written into the room as part of the buffer.
    void Advance(std::size_t size) { used_ += size; }

    bool Flush()
    {
        if (ok_ && used_ > 0)
            ok_ = sink_(buffer_.data(), used_);
        used_ = 0;
        return ok_;
    }

private:
    Sink& sink_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

// The elements of `count` codes.
template <typename Sink>
bool PutElements(BlockWriter<Sink>& out, const ElementTable& table, const std::uint8_t* code, std::size_t count)
{
    while (count > 0) {
        char* dst = out.Room(kElement + kSlack);
        if (dst == nullptr)
            return false;
        const std::size_t n = std::min(count, (out.Free() - kSlack) / kElement);
        for (std::size_t c = 0; c < n; ++c)
            std::memcpy(dst + kElement * c, table.text[code[c]], 8);
        out.Advance(n * kElement);
        code += n;
        count -= n;
    }
    return true;
}

// Hands the codes of every row to `rows`, in display order (the picture's
// top row first: the last stored row of a bottom-up file, the first of a
// top-down one, as the reader decided): rows.Row(codes, count), a byte a
// pixel. A picture without a store hands over empty rows. False as soon as `rows` fails.
template <typename RowSink>
bool ForEachRow(const CBitmap& image, const HeaderOptions& options, RowSink& rows)
{
    const std::uint32_t height = image.Height();
    const std::uint32_t width = image.Width();
    const bool topDown = image.rowOrder == RowOrder::TopDown;
    auto storedRow = [&](std::uint32_t i) {
        const std::uint32_t r = topDown ? i : height - 1 - i;
        return image.pixels + static_cast<std::size_t>(r) * width * 4;
    };
    std::unique_ptr<Ditherer> ditherer;
    if (options.dither && image.pixels != nullptr)
        ditherer = std::make_unique<Ditherer>(width, height);
    std::vector<std::uint8_t> codes(image.pixels != nullptr && !ditherer ? width : 0);
    for (std::uint32_t i = 0; i < height; ++i) {
        if (image.pixels == nullptr) {
            if (!rows.Row(nullptr, 0))
                return false;
            continue;
        }
        if (ditherer) {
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
            if (!rows.Row(ditherer->Codes(inBand), width))
                return false;
        } else {
            // A loop compilers vectorise.
            const std::uint8_t* src = storedRow(i);
            for (std::size_t c = 0; c < width; ++c)
                codes[c] = static_cast<std::uint8_t>(Rgb332(src + 4 * c));
            if (!rows.Row(codes.data(), width))
                return false;
        }
    }
    return true;
}

// The braced list's rows: each on a line of its own, indented by two
// blanks, every element followed by ", ".
template <typename Sink>
struct ListRows {
    BlockWriter<Sink>& out;
    const ElementTable& table;

    bool Row(const std::uint8_t* code, std::size_t count)
    {
        out.Put("\n  ", 3);
        return PutElements(out, table, code, count);
    }
};

// Each byte value as it stands in a string literal: a character of ISO
// 646's invariant set (letters, digits, blank and the punctuation every
// national variant keeps) as itself, unless it ends the literal or starts
// a trigraph; any other byte as a three-digit octal escape, which no
// character that follows can extend. The literal is read in the compiler's
// execution character set, so the definition checks that this is ASCII.
struct EscapeTable {
    char text[256][4];
    std::uint8_t size[256];
    EscapeTable()
    {
        static const char kInvariant[] = " !%&'()*+,-./:;<=>_";
        for (int v = 0; v < 256; ++v) {
            const bool alnum = (v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z');
            const bool plain = alnum || (v != 0 && std::strchr(kInvariant, v) != nullptr);
            if (plain) {
                text[v][0] = static_cast<char>(v);
                size[v] = 1;
            } else {
                text[v][0] = '\\';
                text[v][1] = static_cast<char>('0' + (v >> 6));
                text[v][2] = static_cast<char>('0' + ((v >> 3) & 7));
                text[v][3] = static_cast<char>('0' + (v & 7));
                size[v] = 4;
            }
        }
    }
};

// True in #if where the execution character set is ASCII, as the string
// literals' plain characters need.
constexpr char kAsciiTest[] = "'A' == 65 && 'a' == 97 && '0' == 48 && ' ' == 32";

// The bytes as string literals of kPieceBytes bytes each, one a line, which
// the compiler joins into one. Pieces run on across rows.
constexpr std::size_t kPieceBytes = 256;
constexpr std::size_t kPieceText = 3 + 4 * kPieceBytes + 2;  // "  \"" escapes "\"\n" at most
constexpr std::size_t kEscapeSlack = 3;  // an escape is copied whole, then partly overwritten

template <typename Sink>
struct StringPieces {
    BlockWriter<Sink>& out;
    const EscapeTable& table;
    std::size_t inPiece = 0;

    bool Row(const std::uint8_t* code, std::size_t count)
    {
        while (count > 0) {
            char* dst = out.Room(kPieceText + kEscapeSlack);
            if (dst == nullptr)
                return false;
            std::size_t used = 0;
            if (inPiece == 0) {
                std::memcpy(dst, "  \"", 3);
                used = 3;
            }
            const std::size_t n = std::min(count, kPieceBytes - inPiece);
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint8_t b = code[c];
                std::memcpy(dst + used, table.text[b], 4);
                used += table.size[b];
            }
            inPiece += n;
            if (inPiece == kPieceBytes) {
                std::memcpy(dst + used, "\"\n", 2);
                used += 2;
                inPiece = 0;
            }
            out.Advance(used);
            code += n;
            count -= n;
        }
        return true;
    }

    void Close()
    {
        if (inPiece > 0)
            out.Put("\"\n", 2);
        inPiece = 0;
    }
};

// The size macros' prefix and the text that stands after the declarator.
std::string Declarator(const std::string& arrayName, const std::string& size, const HeaderOptions& options)
{
    std::string text = arrayName + "[" + size + "]";
    if (!options.attributes.empty())
        text += " " + options.attributes;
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
    return "#if defined(__cplusplus)\n"
           "alignas(" + n + ")\n"
           "#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L && !defined(__SDCC)\n"
           "_Alignas(" + n + ")\n"
           "#elif defined(__GNUC__) || defined(__TINYC__)\n"
           "__attribute__((aligned(" + n + ")))\n"
           "#else\n"
           "#error \"bmp332 --align=" + n + ": this compiler cannot align the array; convert without --align\"\n"
           "#endif\n";
}

// The array's bytes as a braced list: the prologue (when there is one) on
// the first line, then a line for each row. The plain header ends without a
// line end.
template <typename Sink>
bool PutList(BlockWriter<Sink>& out, const CBitmap& image, const HeaderOptions& options)
{
    const bool definition = std::holds_alternative<DefinitionHeader>(options.kind);
    static const ElementTable table;
    if (options.prologue) {
        // A definition holds in the prologue what a C compiler stores of the
        // plain header's elements, their low 8 bits.
        const unsigned mask = definition ? 0xFFu : 0xFFFFFFFFu;
        char prologue[64];
        const int length = std::snprintf(prologue, sizeof prologue, "\n  0x%x, 0x%x, 0x%x,", 8u,
                                         static_cast<unsigned>(image.Height()) & mask,
                                         static_cast<unsigned>(image.Width()) & mask);
        out.Put(prologue, static_cast<std::size_t>(length));
    }
    ListRows<Sink> rows{out, table};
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
template <typename Sink>
bool PutStrings(BlockWriter<Sink>& out, const CBitmap& image, const ArrayNames& names, const HeaderOptions& options)
{
    static const EscapeTable table;
    out.Put(std::string("#if !(") + kAsciiTest + ")\n"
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
    out.Put("const unsigned char " + Declarator(names.array, names.size, options) + "\n");
    out.Put("#if defined(__has_attribute)\n"
            "#if __has_attribute(nonstring)\n"
            "  __attribute__((nonstring))\n"
            "#endif\n"
            "#endif\n"
            "  =\n");
    StringPieces<Sink> pieces{out, table};
    if (options.prologue) {
        const std::uint8_t prologue[3] = {8, static_cast<std::uint8_t>(image.Height() & 0xFF),
                                          static_cast<std::uint8_t>(image.Width() & 0xFF)};
        pieces.Row(prologue, 3);
    }
    if (!ForEachRow(image, options, pieces))
        return false;
    pieces.Close();
    out.Put("  ;\n"
            "#if defined(__GNUC__)\n"
            "#pragma GCC diagnostic pop\n"
            "#endif\n");
    return true;
}

// The first line: what the array holds before its pixels.
const char* FormatComment(const HeaderOptions& options)
{
    return options.prologue ? "/* header format : Bits Height Width */\n"
                            : "/* header format : Pixels, no prologue */\n";
}

template <typename Sink>
bool EmitHeader(const CBitmap& image, const ArrayNames& names, const HeaderOptions& options, Sink& sink)
{
    BlockWriter<Sink> out(sink);
    out.Put(FormatComment(options));
    const DefinitionHeader* definition = std::get_if<DefinitionHeader>(&options.kind);
    if (definition == nullptr) {
        out.Put(Includes(options));
        out.Put(AlignLines(options.align));
        out.Put("const unsigned char " + Declarator(names.array, "", options) + " = {");
        if (!PutList(out, image, options))
            return false;
        return out.Flush();
    }

    // The definition that goes with a declaration header: it includes that
    // header and takes the array's size from it.
    out.Put("#include \"" + definition->declarationInclude + "\"\n");
    auto list = [&] {
        out.Put(AlignLines(options.align));
        out.Put("const unsigned char " + Declarator(names.array, names.size, options) + " = {");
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
        out.Put(std::string("#if !defined(__cplusplus) && (defined(__GNUC__) || defined(__TINYC__) || ") +
                "defined(__SDCC)) && " + kAsciiTest + "\n");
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
    text += "#define " + names.size + " " + std::to_string(size) + "\n\n";
    text += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    text += AlignLines(options.align);
    text += "extern const unsigned char " + Declarator(arrayName, names.size, options) + ";\n";
    text += "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    return text;
}

}  // namespace

bool CBitmap::WriteHeader(ByteSink& sink, const std::string& arrayName, const HeaderOptions& options)
{
    error = Error{};
    auto write = [&sink](const char* data, std::size_t size) { return sink.Write(data, size); };
    try {
        return EmitHeader(*this, ArrayNames(arrayName), options, write);
    } catch (const std::bad_alloc&) {
        // The rows the writer keeps, a few bytes for each column when
        // dithering, did not fit beside the store.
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
    auto sink = [&out](const char* data, std::size_t size) {
        out.append(data, size);
        return true;
    };
    EmitHeader(*this, ArrayNames(arrayName), options, sink);
}

std::string CBitmap::FormatDeclaration(const std::string& arrayName, const HeaderOptions& options) const
{
    return DeclarationText(*this, ArrayNames(arrayName), options);
}

Error CBitmap::HeaderRefusal(const HeaderOptions& options) const
{
    if (!options.prologue && (Width() == 0 || Height() == 0))
        return Error{ErrorCode::EmptyArray};
    return Error{};
}

bool CBitmap::PrologueHoldsSizes(const HeaderOptions& options) const
{
    if (!options.prologue || std::holds_alternative<DefinitionHeader>(options.kind))
        return true;
    return Width() <= kPrologueLimit && Height() <= kPrologueLimit;
}
