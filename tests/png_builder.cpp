/*
 * Turns the samples of a PngPicture into a complete PNG file in memory. MakePng lays down the
 * signature and then passes each chunk through PutChunk, which frames it with its length and CRC.
 * The image data goes through PackRow, Scanlines and Zlib in that order, and each returns a new
 * buffer for the next. Nothing is kept between calls. Sample counts are not checked, so the caller
 * must supply width x height x channels of them.
 */
#include "png_builder.h"

#include <cstring>

namespace {

void PutBig32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The stored bytes of one row of the sub-image of pixels (x0 + k * dx, y).
Bytes PackRow(const PngPicture& p, std::uint32_t y, std::uint32_t x0, std::uint32_t dx)
{
    const int channels = ChannelsOf(p.colourType);
    Bytes row;
    unsigned acc = 0, bits = 0;
    for (std::uint32_t x = x0; x < p.width; x += dx) {
        for (int ch = 0; ch < channels; ++ch) {
            const std::uint16_t v = p.samples[(std::size_t {y} * p.width + x) * static_cast<std::size_t>(channels) +
                                              static_cast<std::size_t>(ch)];
            if (p.bitDepth == 16) {
                row.push_back(static_cast<std::uint8_t>(v >> 8));
                row.push_back(static_cast<std::uint8_t>(v));
            } else if (p.bitDepth == 8) {
                row.push_back(static_cast<std::uint8_t>(v));
            } else {
                // Depths 1, 2 and 4 divide 8, so the count lands on exactly 8 and no sample
                // straddles two bytes. Samples are not masked: one wider than the depth would
                // spill into its neighbour's bits.
                acc = (acc << p.bitDepth) | v;
                bits += static_cast<unsigned>(p.bitDepth);
                if (bits == 8) {
                    row.push_back(static_cast<std::uint8_t>(acc));
                    acc = bits = 0;
                }
            }
        }
    }
    // A last, partly filled byte holds its samples in the high bits: 1-bit samples 1 0 1 1 0 leave
    // acc at 0x16, which becomes 0xB0.
    if (bits > 0)
        row.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
    return row;
}

// The filtered scanlines (filter 0: none) of the picture, or of each Adam7
// pass in turn.
Bytes Scanlines(const PngPicture& p)
{
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    static const Pass kWhole[] = {{0, 0, 1, 1}};
    static const Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const Pass* passes = p.interlaced ? kAdam7 : kWhole;
    const int count = p.interlaced ? 7 : 1;
    Bytes out;
    for (int k = 0; k < count; ++k) {
        const Pass& pass = passes[k];
        // A picture 3 pixels wide has no column in the second pass, yet its rows would still add
        // their filter bytes.
        if (pass.x0 >= p.width)
            continue;  // an empty pass has no rows at all
        for (std::uint32_t y = pass.y0; y < p.height; y += pass.dy) {
            out.push_back(0);
            const Bytes row = PackRow(p, y, pass.x0, pass.dx);
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

// A zlib stream of stored blocks.
Bytes Zlib(const Bytes& data)
{
    Bytes out = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty data still gets a final block. 70000 bytes become
    // blocks of 65535 and 4465, since a stored length has 16 bits.
    do {
        const std::size_t n = data.size() - at < 65535 ? data.size() - at : 65535;
        out.push_back(at + n == data.size() ? 1 : 0);
        // Length low byte first, then its complement: 5 gives 05 00 FA FF.
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    // The checksum covers the uncompressed data and, unlike the block lengths, goes high byte
    // first. A single byte 97 gives a = b = 98.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(out, (b << 16) | a);
    return out;
}

}  // namespace

int ChannelsOf(int colourType)
{
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The mask is all ones when the low bit is set, else zero.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutChunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so the two are joined first.
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, PngCrc(body.data(), body.size()));
}

Bytes MakePng(const PngPicture& p)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBig32(ihdr, p.width);
    PutBig32(ihdr, p.height);
    ihdr.push_back(static_cast<std::uint8_t>(p.bitDepth));
    ihdr.push_back(static_cast<std::uint8_t>(p.colourType));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(p.interlaced ? 1 : 0);
    PutChunk(out, "IHDR", ihdr);
    if (!p.palette.empty()) {
        Bytes plte;
        for (const auto& c : p.palette)
            plte.insert(plte.end(), c.begin(), c.end());
        PutChunk(out, "PLTE", plte);
    }
    if (!p.paletteAlpha.empty())
        PutChunk(out, "tRNS", p.paletteAlpha);
    if (!p.key.empty()) {
        Bytes trns;
        // Two bytes per sample at any bit depth: a 4-bit 9 is written 00 09.
        for (std::uint16_t v : p.key) {
            trns.push_back(static_cast<std::uint8_t>(v >> 8));
            trns.push_back(static_cast<std::uint8_t>(v));
        }
        PutChunk(out, "tRNS", trns);
    }
    PutChunk(out, "IDAT", Zlib(Scanlines(p)));
    PutChunk(out, "IEND", {});
    return out;
}
