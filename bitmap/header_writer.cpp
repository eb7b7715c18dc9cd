// The C header: a comment line, the declaration, the prologue (8, height,
// width) and one RGB 3-3-2 byte per pixel, the picture's top row first, one
// line per row. Rows are formatted from a table into a large buffer that is
// written in big blocks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bitmap.h"
#include "output_file.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;  // fits the cache the copy to the file reads
constexpr std::size_t kElement = 6;  // "0xNN, "
constexpr std::size_t kSlack = 2;    // written past the last element, then overwritten
constexpr std::size_t kChunk = 4096; // pixels converted at a time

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
    void Commit(std::size_t size) { used_ += size; }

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

template <typename Sink>
bool EmitHeader(const CBitmap& image, const std::string& arrayName, Sink& sink)
{
    static const ElementTable table;
    const std::uint32_t height = image.Height();
    const std::uint32_t width = image.Width();

    BlockWriter<Sink> out(sink);
    out.Put("/* header format : Bits Height Width */\n");
    out.Put("const unsigned char ");
    out.Put(arrayName);
    out.Put("[] = {\n");
    char prologue[64];
    const int length = std::snprintf(prologue, sizeof prologue, "  0x%x, 0x%x, 0x%x,", 8u,
                                     static_cast<unsigned>(height), static_cast<unsigned>(width));
    out.Put(prologue, static_cast<std::size_t>(length));

    // The picture's top row first: the last stored row of a bottom-up file,
    // the first of a top-down one.
    const bool topDown = image.IsTopDown();
    for (std::uint32_t i = 0; i < height; ++i) {
        out.Put("\n  ", 3);
        if (image.pixels == nullptr)
            continue;
        const std::uint32_t r = topDown ? i : height - 1 - i;
        const std::uint8_t* src = image.pixels + static_cast<std::size_t>(r) * width * 4;
        std::size_t left = width;
        while (left > 0) {
            char* dst = out.Room(kElement + kSlack);
            if (dst == nullptr)
                return false;
            const std::size_t n = std::min({left, (out.Free() - kSlack) / kElement, kChunk});
            // Two simple passes: the codes (a loop compilers vectorise),
            // then their text.
            std::uint8_t codes[kChunk];
            for (std::size_t c = 0; c < n; ++c)
                codes[c] = static_cast<std::uint8_t>(Rgb332(src + 4 * c));
            for (std::size_t c = 0; c < n; ++c)
                std::memcpy(dst + kElement * c, table.text[codes[c]], 8);
            out.Commit(n * kElement);
            src += 4 * n;
            left -= n;
        }
    }
    out.Put("\n};", 3);
    return out.Flush();
}

}  // namespace

bool CBitmap::WriteHeader(const std::string& path, const std::string& arrayName)
{
    error = Error{};
    OutputFile file;
    if (!file.Open(path)) {
        error = file.error();
        return false;
    }
    auto sink = [&file](const char* data, std::size_t size) { return file.Write(data, size); };
    if (!EmitHeader(*this, arrayName, sink) || !file.Commit()) {
        error = file.error();
        return false;
    }
    return true;
}

void CBitmap::FormatHeader(const std::string& arrayName, std::string& out) const
{
    auto sink = [&out](const char* data, std::size_t size) {
        out.append(data, size);
        return true;
    };
    EmitHeader(*this, arrayName, sink);
}
