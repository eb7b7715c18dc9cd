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
            ok_ = sink_.Write(buffer_.data(), used_);
        used_ = 0;
        return ok_;
    }

private:
    ByteSink& sink_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

// The elements of `count` codes.
inline bool PutElements(BlockWriter& out, const ElementTable& table, const std::uint8_t* code, std::size_t count)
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
struct ListRows {
    BlockWriter& out;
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

struct StringPieces {
    BlockWriter& out;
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

}  // namespace c_text

#endif
