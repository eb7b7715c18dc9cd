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
#include "output_file.h"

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

// The prefix of the size macros: the array name upper-cased.
std::string MacroPrefix(const std::string& arrayName)
{
    std::string prefix = arrayName;
    for (char& c : prefix) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return prefix;
}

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

// The elements of `count` codes, Stride bytes apart.
template <std::size_t Stride, typename Sink>
bool PutElements(BlockWriter<Sink>& out, const ElementTable& table, const std::uint8_t* code, std::size_t count)
{
    while (count > 0) {
        char* dst = out.Room(kElement + kSlack);
        if (dst == nullptr)
            return false;
        const std::size_t n = std::min(count, (out.Free() - kSlack) / kElement);
        for (std::size_t c = 0; c < n; ++c)
            std::memcpy(dst + kElement * c, table.text[code[c * Stride]], 8);
        out.Advance(n * kElement);
        code += n * Stride;
        count -= n;
    }
    return true;
}

template <typename Sink>
bool EmitHeader(const CBitmap& image, const std::string& arrayName, const HeaderOptions& options, Sink& sink)
{
    static const ElementTable table;
    const std::uint32_t height = image.Height();
    const std::uint32_t width = image.Width();
    const bool definition = !options.declarationInclude.empty();

    BlockWriter<Sink> out(sink);
    out.Put("/* header format : Bits Height Width */\n");
    if (definition) {
        // The definition that goes with a declaration header: it includes
        // that header, takes its size from it, and holds in the prologue
        // what a C compiler stores of the plain header's, the low 8 bits.
        out.Put("#include \"" + options.declarationInclude + "\"\n");
        out.Put("const unsigned char " + arrayName + "[" + MacroPrefix(arrayName) + "_SIZE] = {\n");
    } else {
        out.Put("const unsigned char ");
        out.Put(arrayName);
        out.Put("[] = {\n");
    }
    const unsigned mask = definition ? 0xFFu : 0xFFFFFFFFu;
    char prologue[64];
    const int length = std::snprintf(prologue, sizeof prologue, "  0x%x, 0x%x, 0x%x,", 8u,
                                     static_cast<unsigned>(height) & mask, static_cast<unsigned>(width) & mask);
    out.Put(prologue, static_cast<std::size_t>(length));

    // The picture's top row first: the last stored row of a bottom-up file,
    // the first of a top-down one, as the reader decided.
    const bool topDown = image.rowOrder == RowOrder::TopDown;
    auto storedRow = [&](std::uint32_t i) {
        const std::uint32_t r = topDown ? i : height - 1 - i;
        return image.pixels + static_cast<std::size_t>(r) * width * 4;
    };
    std::unique_ptr<Ditherer> ditherer;
    if (options.dither && image.pixels != nullptr)
        ditherer = std::make_unique<Ditherer>(width);
    std::vector<std::uint8_t> codes(image.pixels != nullptr && !ditherer ? width : 0);
    for (std::uint32_t i = 0; i < height; ++i) {
        out.Put("\n  ", 3);
        if (image.pixels == nullptr)
            continue;
        if (ditherer) {
            // The ditherer works out a band of rows at once.
            const unsigned band = ditherer->BandRows();
            const unsigned inBand = i % band;
            if (inBand == 0) {
                const std::uint8_t* rows[Ditherer::kMaxRows];
                const unsigned count = static_cast<unsigned>(std::min<std::uint32_t>(band, height - i));
                for (unsigned k = 0; k < count; ++k)
                    rows[k] = storedRow(i + k);
                ditherer->Rows(rows, count);
            }
            const std::uint8_t* bandCodes = ditherer->Codes(inBand);
            if (!(band == 16 ? PutElements<16>(out, table, bandCodes, width) : PutElements<8>(out, table, bandCodes, width)))
                return false;
        } else {
            // A loop compilers vectorise.
            const std::uint8_t* src = storedRow(i);
            for (std::size_t c = 0; c < width; ++c)
                codes[c] = static_cast<std::uint8_t>(Rgb332(src + 4 * c));
            if (!PutElements<1>(out, table, codes.data(), width))
                return false;
        }
    }
    out.Put(definition ? "\n};\n" : "\n};", definition ? 4 : 3);
    return out.Flush();
}

// The declaration header: the size macros and an extern declaration of the
// array, guarded so that it may be included any number of times.
std::string DeclarationText(const CBitmap& image, const std::string& arrayName)
{
    const std::string prefix = MacroPrefix(arrayName);
    const std::uint64_t width = image.Width();
    const std::uint64_t height = image.Height();
    const std::string guard = "BMP332_" + prefix + "_H";
    std::string text;
    text += "/* " + arrayName + ": a " + std::to_string(width) + " x " + std::to_string(height) +
            " picture, written by bmp332.\n"
            "   The array holds 8, the height and the width (each as its low 8 bits),\n"
            "   then one RGB 3-3-2 byte per pixel, top row first. */\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    text += "#define " + prefix + "_WIDTH " + std::to_string(width) + "\n";
    text += "#define " + prefix + "_HEIGHT " + std::to_string(height) + "\n";
    text += "#define " + prefix + "_SIZE " + std::to_string(3 + width * height) + "\n\n";
    text += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    text += "extern const unsigned char " + arrayName + "[" + prefix + "_SIZE];\n";
    text += "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    return text;
}

}  // namespace

namespace {

bool OpenOutput(OutputFile& file, const std::string& path)
{
    return NamesStandardOutput(path) ? file.OpenStandardOutput() : file.Open(path);
}

}  // namespace

bool CBitmap::WriteHeader(const std::string& path, const std::string& arrayName)
{
    return WriteHeader(path, arrayName, HeaderOptions{});
}

bool CBitmap::WriteHeader(const std::string& path, const std::string& arrayName, const HeaderOptions& options)
{
    error = Error{};
    OutputFile file;
    if (!OpenOutput(file, path)) {
        error = file.error();
        return false;
    }
    auto sink = [&file](const char* data, std::size_t size) { return file.Write(data, size); };
    try {
        if (!EmitHeader(*this, arrayName, options, sink) || !file.Commit()) {
            error = file.error();
            return false;
        }
    } catch (const std::bad_alloc&) {
        // The rows the writer keeps, a few bytes for each column when
        // dithering, did not fit beside the store; the file is not committed,
        // so the target stays as it was.
        error = Error::Size(ErrorCode::OutOfMemory, Width(), Height());
        return false;
    }
    return true;
}

bool CBitmap::WriteDeclaration(const std::string& path, const std::string& arrayName)
{
    error = Error{};
    OutputFile file;
    const std::string text = DeclarationText(*this, arrayName);
    if (!OpenOutput(file, path) || !file.Write(text.data(), text.size()) || !file.Commit()) {
        error = file.error();
        return false;
    }
    return true;
}

void CBitmap::FormatHeader(const std::string& arrayName, std::string& out, const HeaderOptions& options) const
{
    auto sink = [&out](const char* data, std::size_t size) {
        out.append(data, size);
        return true;
    };
    EmitHeader(*this, arrayName, options, sink);
}

std::string CBitmap::FormatDeclaration(const std::string& arrayName) const
{
    return DeclarationText(*this, arrayName);
}
