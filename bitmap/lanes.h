// Eight 16-bit integers worked on together: the compiler's vector type
// where it has one (GCC, Clang), so that one instruction does all eight,
// else a plain array with the same operations. Integer arithmetic only, on
// values that never overflow, so both give the same results on every host.
#ifndef BMP332_BITMAP_LANES_H
#define BMP332_BITMAP_LANES_H

#include <cstdint>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && !defined(BMP332_PORTABLE_LANES)
#define BMP332_VECTOR_LANES 1
#else
#define BMP332_VECTOR_LANES 0
#endif

namespace lanes {

constexpr int kCount = 8;

#if BMP332_VECTOR_LANES

typedef std::int16_t Lanes __attribute__((vector_size(16)));

inline Lanes Splat(int x)
{
    return Lanes{} + static_cast<std::int16_t>(x);
}

// Lanes whose first element is `first`, followed by the first seven of v.
inline Lanes ShiftIn(std::int16_t first, Lanes v)
{
    // A shift of the whole vector, then the insertion: each one instruction
    // where compilers see them apart.
    const Lanes zero = Splat(0);
#if defined(__clang__)
    Lanes r = __builtin_shufflevector(v, zero, 8, 0, 1, 2, 3, 4, 5, 6);
#else
    Lanes r = __builtin_shuffle(v, zero, Lanes{8, 0, 1, 2, 3, 4, 5, 6});
#endif
    r[0] = first;
    return r;
}

// Bytes 0, 1 and 2 of eight pixels of four bytes each.
inline void LoadPixels(const std::uint8_t* pixels, Lanes out[3])
{
    typedef std::uint16_t Pairs __attribute__((vector_size(16)));
    Pairs low, high;
    std::memcpy(&low, pixels, sizeof low);
    std::memcpy(&high, pixels + sizeof low, sizeof high);
    // Bytes 0 and 1 of each pixel, and bytes 2 and 3, as 16-bit values.
#if defined(__clang__)
    const Pairs first = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
    const Pairs second = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
#else
    const Pairs first = __builtin_shuffle(low, high, Pairs{0, 2, 4, 6, 8, 10, 12, 14});
    const Pairs second = __builtin_shuffle(low, high, Pairs{1, 3, 5, 7, 9, 11, 13, 15});
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    out[0] = __builtin_convertvector(first >> 8, Lanes);
    out[1] = __builtin_convertvector(first & 0xFF, Lanes);
    out[2] = __builtin_convertvector(second >> 8, Lanes);
#else
    out[0] = __builtin_convertvector(first & 0xFF, Lanes);
    out[1] = __builtin_convertvector(first >> 8, Lanes);
    out[2] = __builtin_convertvector(second & 0xFF, Lanes);
#endif
}

inline Lanes Min(Lanes a, Lanes b)
{
    return a < b ? a : b;
}
inline Lanes Max(Lanes a, Lanes b)
{
    return a > b ? a : b;
}

// The low bytes of the eight lanes.
inline void StoreBytes(Lanes v, std::uint8_t* bytes)
{
    typedef std::uint8_t Bytes __attribute__((vector_size(8)));
    const Bytes b = __builtin_convertvector(v, Bytes);
    std::memcpy(bytes, &b, sizeof b);
}

inline std::int16_t Last(Lanes v)
{
    return v[kCount - 1];
}

#else

struct Lanes {
    std::int16_t v[kCount];
};

inline Lanes Splat(int x)
{
    Lanes r;
    for (int i = 0; i < kCount; ++i)
        r.v[i] = static_cast<std::int16_t>(x);
    return r;
}

// Each operation lane by lane; a comparison gives -1 where it holds, else 0.
#define BMP332_LANES_OPERATOR(op)                                                   \
    inline Lanes operator op(Lanes a, Lanes b)                                      \
    {                                                                               \
        Lanes r;                                                                    \
        for (int i = 0; i < kCount; ++i)                                            \
            r.v[i] = static_cast<std::int16_t>(a.v[i] op b.v[i]);                   \
        return r;                                                                   \
    }                                                                               \
    inline Lanes operator op(Lanes a, int b) { return a op Splat(b); }
BMP332_LANES_OPERATOR(+)
BMP332_LANES_OPERATOR(-)
BMP332_LANES_OPERATOR(*)
BMP332_LANES_OPERATOR(&)
BMP332_LANES_OPERATOR(|)
BMP332_LANES_OPERATOR(<<)
BMP332_LANES_OPERATOR(>>)
#undef BMP332_LANES_OPERATOR

#define BMP332_LANES_COMPARISON(op)                                                 \
    inline Lanes operator op(Lanes a, Lanes b)                                      \
    {                                                                               \
        Lanes r;                                                                    \
        for (int i = 0; i < kCount; ++i)                                            \
            r.v[i] = static_cast<std::int16_t>(a.v[i] op b.v[i] ? -1 : 0);          \
        return r;                                                                   \
    }
BMP332_LANES_COMPARISON(==)
BMP332_LANES_COMPARISON(<)
BMP332_LANES_COMPARISON(>)
#undef BMP332_LANES_COMPARISON

inline Lanes operator~(Lanes a)
{
    for (int i = 0; i < kCount; ++i)
        a.v[i] = static_cast<std::int16_t>(~a.v[i]);
    return a;
}

inline Lanes ShiftIn(std::int16_t first, Lanes v)
{
    Lanes r;
    r.v[0] = first;
    for (int i = 1; i < kCount; ++i)
        r.v[i] = v.v[i - 1];
    return r;
}

inline void LoadPixels(const std::uint8_t* pixels, Lanes out[3])
{
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < kCount; ++i)
            out[ch].v[i] = pixels[4 * i + ch];
}

inline Lanes Min(Lanes a, Lanes b)
{
    for (int i = 0; i < kCount; ++i)
        a.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
    return a;
}
inline Lanes Max(Lanes a, Lanes b)
{
    for (int i = 0; i < kCount; ++i)
        a.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
    return a;
}

inline void StoreBytes(Lanes v, std::uint8_t* bytes)
{
    for (int i = 0; i < kCount; ++i)
        bytes[i] = static_cast<std::uint8_t>(v.v[i]);
}

inline std::int16_t Last(Lanes v)
{
    return v.v[kCount - 1];
}

#endif

}  // namespace lanes

#endif
