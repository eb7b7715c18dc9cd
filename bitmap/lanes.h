// N 16-bit integers worked on together (N is 8 or 16): the compiler's vector
// type where it has one (GCC, Clang), so that one instruction does them all,
// else a plain array with the same operations. Integer arithmetic only, on
// values that never overflow, so both give the same results on every host.
//
// Everything here has internal linkage: a file compiled for wider vector
// instructions includes it too, and its copies must not replace the others.
#ifndef BMP332_BITMAP_LANES_H
#define BMP332_BITMAP_LANES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if (defined(__GNUC__) || defined(__clang__)) && !defined(BMP332_PORTABLE_LANES)
#define BMP332_VECTOR_LANES 1
#else
#define BMP332_VECTOR_LANES 0
#endif

namespace lanes {
namespace {

#if BMP332_VECTOR_LANES

template <int N> struct Vectors;
template <> struct Vectors<8> {
    typedef std::int16_t Lanes __attribute__((vector_size(16)));
    typedef std::uint16_t Pairs __attribute__((vector_size(16)));
    typedef std::uint8_t Bytes __attribute__((vector_size(8)));
};
template <> struct Vectors<16> {
    typedef std::int16_t Lanes __attribute__((vector_size(32)));
    typedef std::uint16_t Pairs __attribute__((vector_size(32)));
    typedef std::uint8_t Bytes __attribute__((vector_size(16)));
};

template <int N> using Lanes = typename Vectors<N>::Lanes;

template <int N> inline Lanes<N> Splat(int x)
{
    return Lanes<N> {} + static_cast<std::int16_t>(x);
}

// A shift of the whole vector by one lane, then the insertion: each one
// instruction where compilers see them apart.
template <int N, std::size_t... I> inline Lanes<N> ShiftIn(std::int16_t first, Lanes<N> v, std::index_sequence<I...>)
{
    const Lanes<N> zero = Splat<N>(0);
#if defined(__clang__)
    Lanes<N> r = __builtin_shufflevector(v, zero, (I == 0 ? N : static_cast<int>(I) - 1)...);
#else
    Lanes<N> r =
        __builtin_shuffle(v, zero, Lanes<N> {static_cast<std::int16_t>(I == 0 ? N : static_cast<int>(I) - 1)...});
#endif
    r[0] = first;
    return r;
}

// Lanes whose first element is `first`, followed by the first N - 1 of v.
template <int N> inline Lanes<N> ShiftIn(std::int16_t first, Lanes<N> v)
{
    return ShiftIn<N>(first, v, std::make_index_sequence<static_cast<std::size_t>(N)> {});
}

// Of two vectors of pairs, the first (Odd 0) or the second (Odd 1) of each.
template <int N, int Odd, std::size_t... I>
inline typename Vectors<N>::Pairs Halves(typename Vectors<N>::Pairs low, typename Vectors<N>::Pairs high,
                                         std::index_sequence<I...>)
{
#if defined(__clang__)
    return __builtin_shufflevector(low, high, static_cast<int>(2 * I + Odd)...);
#else
    typedef typename Vectors<N>::Pairs Pairs;
    return __builtin_shuffle(low, high, Pairs {static_cast<std::uint16_t>(2 * I + Odd)...});
#endif
}

// Bytes 0, 1 and 2 of N pixels of four bytes each.
template <int N> inline void LoadPixels(const std::uint8_t* pixels, Lanes<N> out[3])
{
    typedef typename Vectors<N>::Pairs Pairs;
    Pairs low, high;
    std::memcpy(&low, pixels, sizeof low);
    std::memcpy(&high, pixels + sizeof low, sizeof high);
    // Bytes 0 and 1 of each pixel, and bytes 2 and 3, as 16-bit values.
    const Pairs first = Halves<N, 0>(low, high, std::make_index_sequence<static_cast<std::size_t>(N)> {});
    const Pairs second = Halves<N, 1>(low, high, std::make_index_sequence<static_cast<std::size_t>(N)> {});
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    out[0] = __builtin_convertvector(first >> 8, Lanes<N>);
    out[1] = __builtin_convertvector(first & 0xFF, Lanes<N>);
    out[2] = __builtin_convertvector(second >> 8, Lanes<N>);
#else
    out[0] = __builtin_convertvector(first & 0xFF, Lanes<N>);
    out[1] = __builtin_convertvector(first >> 8, Lanes<N>);
    out[2] = __builtin_convertvector(second & 0xFF, Lanes<N>);
#endif
}

template <int N> inline Lanes<N> Min(Lanes<N> a, Lanes<N> b)
{
    return a < b ? a : b;
}
template <int N> inline Lanes<N> Max(Lanes<N> a, Lanes<N> b)
{
    return a > b ? a : b;
}

// The low bytes of the N lanes.
template <int N> inline void StoreBytes(Lanes<N> v, std::uint8_t* bytes)
{
    const typename Vectors<N>::Bytes b = __builtin_convertvector(v, typename Vectors<N>::Bytes);
    std::memcpy(bytes, &b, sizeof b);
}

template <int N> inline std::int16_t Last(Lanes<N> v)
{
    return v[static_cast<std::size_t>(N - 1)];
}

#else

template <int N> struct Lanes {
    std::int16_t v[static_cast<std::size_t>(N)];
};

template <int N> inline Lanes<N> Splat(int x)
{
    Lanes<N> r;
    for (int i = 0; i < N; ++i)
        r.v[i] = static_cast<std::int16_t>(x);
    return r;
}

// Each operation lane by lane; a comparison gives -1 where it holds, else 0.
#define BMP332_LANES_OPERATOR(op)                                                                                      \
    template <int N> inline Lanes<N> operator op(Lanes<N> a, Lanes<N> b)                                               \
    {                                                                                                                  \
        Lanes<N> r;                                                                                                    \
        for (int i = 0; i < N; ++i)                                                                                    \
            r.v[i] = static_cast<std::int16_t>(a.v[i] op b.v[i]);                                                      \
        return r;                                                                                                      \
    }                                                                                                                  \
    template <int N> inline Lanes<N> operator op(Lanes<N> a, int b)                                                    \
    {                                                                                                                  \
        return a op Splat<N>(b);                                                                                       \
    }
BMP332_LANES_OPERATOR(+)
BMP332_LANES_OPERATOR(-)
BMP332_LANES_OPERATOR(*)
BMP332_LANES_OPERATOR(&)
BMP332_LANES_OPERATOR(|)
BMP332_LANES_OPERATOR(<<)
BMP332_LANES_OPERATOR(>>)
#undef BMP332_LANES_OPERATOR

template <int N> inline Lanes<N> operator==(Lanes<N> a, Lanes<N> b)
{
    Lanes<N> r;
    for (int i = 0; i < N; ++i)
        r.v[i] = static_cast<std::int16_t>(a.v[i] == b.v[i] ? -1 : 0);
    return r;
}

template <int N> inline Lanes<N> operator~(Lanes<N> a)
{
    for (int i = 0; i < N; ++i)
        a.v[i] = static_cast<std::int16_t>(~a.v[i]);
    return a;
}

template <int N> inline Lanes<N> ShiftIn(std::int16_t first, Lanes<N> v)
{
    Lanes<N> r;
    r.v[0] = first;
    for (int i = 1; i < N; ++i)
        r.v[i] = v.v[i - 1];
    return r;
}

template <int N> inline void LoadPixels(const std::uint8_t* pixels, Lanes<N> out[3])
{
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < N; ++i)
            out[ch].v[i] = pixels[4 * i + ch];
}

template <int N> inline Lanes<N> Min(Lanes<N> a, Lanes<N> b)
{
    for (int i = 0; i < N; ++i)
        a.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
    return a;
}
template <int N> inline Lanes<N> Max(Lanes<N> a, Lanes<N> b)
{
    for (int i = 0; i < N; ++i)
        a.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
    return a;
}

template <int N> inline void StoreBytes(Lanes<N> v, std::uint8_t* bytes)
{
    for (int i = 0; i < N; ++i)
        bytes[i] = static_cast<std::uint8_t>(v.v[i]);
}

template <int N> inline std::int16_t Last(Lanes<N> v)
{
    return v.v[N - 1];
}

#endif

}  // namespace
}  // namespace lanes

#endif
