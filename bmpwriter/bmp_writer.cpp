/*
 * Assembles a BMP file in a growing byte vector, with multi-byte numbers written low byte first.
 * Build() asks Headers() for what precedes the pixels and appends the pixel bytes unchanged, so
 * pixelData has to come already laid out, as PackRows() returns it. Headers() builds the info
 * header and the masks apart first, because the file header in front of them states a size and an
 * offset that depend on their lengths.
 */
#include "bmp_writer.h"

void Put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

Bytes BmpFile::Build() const
{
    Bytes out = Headers(static_cast<std::uint32_t>(pixelData.size()));
    out.insert(out.end(), pixelData.begin(), pixelData.end());
    return out;
}

Bytes BmpFile::Headers(std::uint32_t imageSize) const
{
    Bytes info;
    // A core header has 16-bit sizes, so Put16() keeps only the low half of width and height;
    // compression and imageSize have no field in it.
    if (headerSize == 12) {
        Put32(info, 12);
        Put16(info, static_cast<std::uint32_t>(width));
        Put16(info, static_cast<std::uint32_t>(height));
        Put16(info, 1);
        Put16(info, bits);
    } else {
        Put32(info, headerSize);
        Put32(info, static_cast<std::uint32_t>(width));
        Put32(info, static_cast<std::uint32_t>(height));
        Put16(info, 1);
        Put16(info, bits);
        Put32(info, compression);
        Put32(info, imageSize);
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, 0);
        Put32(info, 0);
        // Four masks bring the header to 56 bytes, missing ones written as 0; the resize below
        // then cuts the fourth from a 52-byte header.
        if (headerSize > 40) {
            for (std::size_t i = 0; i < 4; ++i)
                Put32(info, i < masks.size() ? masks[i] : 0);
        }
        info.resize(headerSize, 0);  // cuts a short header, pads a long one
    }
    Bytes extraMasks;
    if (headerSize <= 40) {
        for (std::uint32_t m : masks)
            Put32(extraMasks, m);
    }

    const std::size_t dataStart = 14 + info.size() + extraMasks.size() + palette.size() + gap;
    const std::uint32_t offset = offBits != 0 ? offBits : static_cast<std::uint32_t>(dataStart);
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(dataStart + imageSize));
    Put32(out, 0);
    Put32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), extraMasks.begin(), extraMasks.end());
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), gap, 0xEE);
    // The offset is met by cutting or padding: with 54 bytes built, offBits 70 adds 16 filler
    // bytes and offBits 50 drops the last 4.
    if (offBits != 0)
        out.resize(offBits, 0xEE);
    return out;
}

Bytes PackRows(std::uint16_t bits, const std::vector<std::vector<std::uint32_t>>& rows)
{
    Bytes out;
    for (const auto& row : rows) {
        Bytes packed;
        if (bits < 8) {
            const unsigned perByte = 8u / bits;
            packed.assign((row.size() + perByte - 1) / perByte, 0);
            for (std::size_t c = 0; c < row.size(); ++c) {
                // The leftmost pixel takes the highest bits: at 4 bits, column 0 shifts by 4 and
                // column 1 by 0. Values are not masked, so each must fit in `bits` or it can alter
                // its neighbour.
                const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(c % perByte));
                packed[c / perByte] = static_cast<std::uint8_t>(packed[c / perByte] | (row[c] << shift));
            }
        } else {
            for (std::uint32_t v : row) {
                for (unsigned b = 0; b < bits / 8u; ++b)
                    packed.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
            }
        }
        // Rounds up to a multiple of 4: 5 bytes become 8, and 8 stay 8.
        packed.resize((packed.size() + 3) / 4 * 4, 0);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

namespace {

// Palette entries blue, green, red, and a zero reserved byte when an entry
// is 4 bytes long.
Bytes PaletteEntries(const std::vector<std::uint32_t>& rgb, std::size_t entryBytes)
{
    Bytes out;
    for (std::uint32_t c : rgb) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        if (entryBytes == 4)
            out.push_back(0);
    }
    return out;
}

}  // namespace

Bytes MakePalette(const std::vector<std::uint32_t>& rgb)
{
    return PaletteEntries(rgb, 4);
}

Bytes MakeCorePalette(const std::vector<std::uint32_t>& rgb)
{
    return PaletteEntries(rgb, 3);
}
