// Bit-field pixel data (compression 3, and 6 with an alpha mask): each pixel
// is a 16- or 32-bit little-endian word whose channels four masks pick out;
// each channel is scaled to 8 bits by shifting only.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "bitmap.h"
#include "decode_rows.h"
#include "byte_reader.h"

namespace {

// How one mask turns a pixel word into a channel value of `bits` bits: the
// field is the span from the mask's lowest to its highest set bit; zero bits
// inside the mask count towards its width.
struct ChannelScale {
    std::uint32_t mask = 0;
    unsigned shift = 0;  // zero bits below the lowest set bit
    unsigned up = 0;  // left shift when the field is narrower than bits
    unsigned down = 0;  // right shift when it is wider

    ChannelScale(std::uint32_t m, std::uint32_t bits)
        : mask(m)
    {
        if (mask == 0)
            return;
        bits = std::min<std::uint32_t>(bits, 32);
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        unsigned width = 0;
        for (std::uint32_t rest = mask >> shift; rest != 0; rest >>= 1)
            ++width;
        if (width < bits)
            up = bits - width;
        else
            down = width - bits;
    }

    std::uint32_t Apply(std::uint32_t value) const
    {
        if (mask == 0)
            return 0;
        return (((value & mask) >> shift) << up) >> down;
    }
};

// A row of whole-byte channels: red, green, blue and alpha each the word's
// byte byteOf[0..3] (byteOf[3] < 0: no alpha mask, alpha 0). The layouts
// writers use (8-8-8 and 8-8-8-8 with red in the third byte) get loops of
// constant offsets, which compilers vectorise.
void ShuffleBytes(const int byteOf[4], const std::uint8_t* src, std::uint8_t* dst, std::size_t n)
{
    const int r = byteOf[0], g = byteOf[1], b = byteOf[2], a = byteOf[3];
    // On a little-endian host the file's word and the store's pixel are
    // each one 32-bit load and store apart: blue, green, red, x in, red,
    // green, blue, alpha out, by masks and shifts.
    const std::uint32_t probe = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    if (first == 1 && r == 2 && g == 1 && b == 0 && (a == 3 || a < 0)) {
        const std::uint32_t alpha = a == 3 ? 0xFF000000u : 0;
        for (std::size_t c = 0; c < n; ++c) {
            std::uint32_t v;
            std::memcpy(&v, src + 4 * c, 4);
            const std::uint32_t out = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | (v & alpha);
            std::memcpy(dst + 4 * c, &out, 4);
        }
        return;
    }
    for (std::size_t c = 0; c < n; ++c) {
        dst[4 * c + 0] = src[4 * c + static_cast<std::size_t>(r)];
        dst[4 * c + 1] = src[4 * c + static_cast<std::size_t>(g)];
        dst[4 * c + 2] = src[4 * c + static_cast<std::size_t>(b)];
        dst[4 * c + 3] = a >= 0 ? src[4 * c + static_cast<std::size_t>(a)] : 0;
    }
}

}  // namespace

std::uint32_t CBitmap::ExtractChannel(std::uint32_t value, std::uint32_t mask, std::uint32_t bits) const
{
    if (bits == 0)
        return 0;
    return ChannelScale(mask, bits).Apply(value);
}

RowDecoder CBitmap::BitFieldRows(const PixelLayout& layout)
{
    // What a row's decoding reads, kept with it.
    struct Rows {
        std::uint16_t bits;
        ChannelScale channels[4];
        int byteOf[4];  // whole-byte channels, as ShuffleBytes takes them
        bool wholeBytes;
        std::shared_ptr<const std::uint8_t> table;  // 16 bits: every word's pixel, or null

        void Expand(std::uint32_t v, std::uint8_t* dst) const
        {
            for (int i = 0; i < 4; ++i)
                dst[i] = static_cast<std::uint8_t>(channels[i].Apply(v));
        }

        void operator()(const std::uint8_t* row, std::size_t n, std::uint8_t* dst) const
        {
            if (bits == 16) {
                for (std::size_t c = 0; c < n; ++c) {
                    const std::uint16_t v = LoadLE16(row + 2 * c);
                    if (table)
                        std::memcpy(dst + 4 * c, table.get() + 4 * static_cast<std::size_t>(v), 4);
                    else
                        Expand(v, dst + 4 * c);
                }
            } else if (wholeBytes) {
                ShuffleBytes(byteOf, row, dst, n);
            } else {
                for (std::size_t c = 0; c < n; ++c)
                    Expand(LoadLE32(row + 4 * c), dst + 4 * c);
            }
        }
    };
    Rows rows {layout.bitCount,
               {
                   ChannelScale(layout.masks[0], 8),
                   ChannelScale(layout.masks[1], 8),
                   ChannelScale(layout.masks[2], 8),
                   ChannelScale(layout.masks[3], 8),
               },
               {-1, -1, -1, -1},
               layout.bitCount == 32,
               nullptr};
    // Masks of whole bytes (8-8-8 and 8-8-8-8 at 32 bits, whatever header
    // carries them) take each channel's byte as it stands: the file's
    // bytes, so on any host. A channel without a mask is 0.
    for (int i = 0; i < 4 && rows.wholeBytes; ++i) {
        const std::uint32_t mask = layout.masks[i];
        for (int b = 0; b < 4; ++b) {
            if (mask == (0xFFu << (8 * b)))
                rows.byteOf[i] = b;
        }
        rows.wholeBytes = rows.byteOf[i] >= 0 || (i == 3 && mask == 0);
    }
    // 16-bit words have few enough values to decode each once.
    if (rows.bits == 16) {
        std::uint8_t* table = new (std::nothrow) std::uint8_t[65536 * 4];
        if (table != nullptr) {
            for (std::uint32_t v = 0; v < 65536; ++v)
                rows.Expand(v, table + 4 * v);
            rows.table.reset(table, std::default_delete<std::uint8_t[]>());
        }
    }
    return rows;
}
