// The building blocks of C text that the headers are made of: a writer that
// hands text to its sink in large blocks, the elements of a braced list and
// the escapes of string literals, each made from a table.
#ifndef BMP332_BITMAP_C_TEXT_H
#define BMP332_BITMAP_C_TEXT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_sink.h"

namespace c_text {

constexpr std::size_t kBufferSize = 256 * 1024;  // fits the cache the copy to the file reads
constexpr std::size_t kElement = 6;  // "0xNN, "
constexpr std::size_t kSlack = 2;  // written past the last element, then overwritten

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

// Collects text and hands it to the sink in blocks of kBufferSize bytes.
class BlockWriter {
public:
    explicit BlockWriter(ByteSink& sink)
        : sink_(sink)
        , buffer_(kBufferSize)
    {
    }

    void Put(const char* text, std::size_t size)
    {
        while (ok_ && size > 0) {
            if (used_ == buffer_.size())
                Flush();
            Ready();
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
        Ready();
        return ok_ ? buffer_.data() + used_ : nullptr;
    }
    std::size_t Free() const { return buffer_.size() - used_; }
    // Counts `size` bytes written into the room as part of the buffer.
    void Advance(std::size_t size) { used_ += size; }

    bool Flush()
    {
        if (ok_ && used_ > 0)
            ok_ = sink_.Hand(buffer_, used_);
        used_ = 0;
        return ok_;
    }

    // Hands the first `size` bytes of `block` to the sink after the text
    // collected so far, as ByteSink::Hand does.
    bool HandOver(std::vector<char>& block, std::size_t size)
    {
        if (Flush() && size > 0)
            ok_ = sink_.Hand(block, size);
        return ok_;
    }

private:
    // A sink may leave an empty block in place of the one handed.
    void Ready()
    {
        if (buffer_.size() < kBufferSize)
            buffer_.resize(kBufferSize);
    }

    ByteSink& sink_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

// Text collected in memory, the buffer growing as it is written: where a
// thread formats rows for a BlockWriter to hand over. The same calls as
// BlockWriter's.
class TextArea {
public:
    void Put(const char* text, std::size_t size)
    {
        std::memcpy(Room(size), text, size);
        used_ += size;
    }
    char* Room(std::size_t size)
    {
        if (buffer_.size() - used_ < size)
            buffer_.resize(std::max(2 * buffer_.size(), used_ + size));
        return buffer_.data() + used_;
    }
    std::size_t Free() const { return buffer_.size() - used_; }
    void Advance(std::size_t size) { used_ += size; }

    // Room for `size` bytes from the start, the text gone.
    void Clear(std::size_t size)
    {
        used_ = 0;
        if (buffer_.size() < size)
            buffer_.resize(size);
    }
    std::vector<char>& Buffer() { return buffer_; }
    std::size_t Used() const { return used_; }

private:
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// The elements of `count` codes.
template <typename Out>
bool PutElements(Out& out, const ElementTable& table, const std::uint8_t* code, std::size_t count)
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

// The braced list's rows: each on a line of its own, indented by two
// blanks, every element followed by ", ".
template <typename Out = BlockWriter> struct ListRows {
    Out& out;
    const ElementTable& table;

    // The most text `rows` rows of `width` codes take, slack included.
    static std::size_t Bound(std::size_t width, std::size_t rows) { return rows * (3 + kElement * width) + kSlack; }

    bool Row(const std::uint8_t* code, std::size_t count)
    {
        out.Put("\n  ", 3);
        return PutElements(out, table, code, count);
    }
};

// Each byte value as it stands in a string literal, as short as C allows:
// printable ASCII (0x20 to 0x7E) as itself, but for the double quote, the
// backslash and '?' (escaped, the last so that no trigraph can start); \a \b \t \n \v \f \r for those
// bytes; any other byte as an octal escape of as few digits as its value
// needs, or of three where the character after it is a digit 0 to 7, which
// would otherwise extend it. The literal is read in the compiler's
// execution character set, so the definition checks that this is ASCII.
struct EscapeTable {
    char text[256][4];  // the short spelling
    std::uint8_t size[256];
    char full[256][4];  // a byte written as an octal escape: its three digits
    bool octal[256];  // written as an octal escape
    bool octalDigit[256];  // written as a digit 0 to 7, which extends an octal escape before it
    EscapeTable()
    {
        static const char kSimple[] = "abtnvfr";  // the escapes of the bytes 7 to 13
        for (int v = 0; v < 256; ++v) {
            octal[v] = false;
            octalDigit[v] = v >= '0' && v <= '7';
            full[v][0] = '\\';
            full[v][1] = static_cast<char>('0' + (v >> 6));
            full[v][2] = static_cast<char>('0' + ((v >> 3) & 7));
            full[v][3] = static_cast<char>('0' + (v & 7));
            std::memset(text[v], 0, 4);
            if (v >= 0x20 && v <= 0x7E && v != '"' && v != '\\' && v != '?') {
                text[v][0] = static_cast<char>(v);
                size[v] = 1;
            } else if (v == '"' || v == '\\' || v == '?') {
                text[v][0] = '\\';
                text[v][1] = static_cast<char>(v);
                size[v] = 2;
            } else if (v >= 7 && v <= 13) {
                text[v][0] = '\\';
                text[v][1] = kSimple[v - 7];
                size[v] = 2;
            } else {
                octal[v] = true;
                const int digits = v < 8 ? 1 : v < 64 ? 2 : 3;
                text[v][0] = '\\';
                for (int d = 0; d < digits; ++d)
                    text[v][1 + d] = static_cast<char>('0' + ((v >> (3 * (digits - 1 - d))) & 7));
                size[v] = static_cast<std::uint8_t>(1 + digits);
            }
        }
    }
};

// True in #if where the execution character set is ASCII, as the string
// literals' plain characters need.
constexpr char kAsciiTest[] = "'A' == 65 && 'a' == 97 && '0' == 48 && ' ' == 32";

// The bytes as string literals, which the compiler joins into one: a
// literal for each row handed over (the prologue is one), cut into pieces
// of at most kPieceBytes bytes, each on a line of its own, so that no line
// passes C's minimum of 4,095 characters.
constexpr std::size_t kPieceBytes = 1023;
constexpr std::size_t kPieceText = 1 + 4 * kPieceBytes + 2;  // '"', escapes, '"' and the line end
constexpr std::size_t kEscapeSlack = 3;  // an escape is copied whole, then partly overwritten

template <typename Out = BlockWriter> struct StringPieces {
    Out& out;
    const EscapeTable& table;

    // The most text `rows` rows of `width` codes take, slack included.
    static std::size_t Bound(std::size_t width, std::size_t rows)
    {
        return rows * ((width + kPieceBytes - 1) / kPieceBytes) * kPieceText + kEscapeSlack;
    }

    bool Row(const std::uint8_t* code, std::size_t count)
    {
        while (count > 0) {
            char* dst = out.Room(kPieceText + kEscapeSlack);
            if (dst == nullptr)
                return false;
            const std::size_t n = std::min(count, kPieceBytes);
            std::size_t used = 0;
            dst[used++] = '"';
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint8_t b = code[c];
                if (table.octal[b] && c + 1 < n && table.octalDigit[code[c + 1]]) {
                    std::memcpy(dst + used, table.full[b], 4);
                    used += 4;
                } else {
                    std::memcpy(dst + used, table.text[b], 4);
                    used += table.size[b];
                }
            }
            std::memcpy(dst + used, "\"\n", 2);
            used += 2;
            out.Advance(used);
            code += n;
            count -= n;
        }
        return true;
    }

    // Every literal is closed by the row that opened it.
    void Close() { }
};

}  // namespace c_text

#endif
