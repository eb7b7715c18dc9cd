// Explicit little-endian access to byte blocks, independent of the host's
// byte order.
#ifndef BMP332_BITMAP_ENDIAN_H
#define BMP332_BITMAP_ENDIAN_H

#include <cstdint>

// Values are assembled from and split into single bytes by shifts, lowest byte first, so p needs
// no alignment but must have two or four bytes behind it.
inline std::uint16_t LoadLE16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadLE32(const std::uint8_t* p)
{
    // Widened before shifting: a byte promotes to signed int, where 0x80 << 24 would not fit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void WriteLE16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void WriteLE32(std::uint8_t* p, std::uint32_t v)
{
    // Each cast keeps the low eight bits: 0x12345678 is stored as 78 56 34 12.
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

#endif
