// The AVX2 band: the ditherer's band of 16 rows, compiled for AVX2, whose
// vectors of sixteen 16-bit lanes are one register each. Built on x86 with
// GCC or Clang only, and run only where the processor says it has AVX2 (the
// choice is made once, in dither.cpp, compiled for any processor of the
// kind).
#include "dither_band.h"

namespace dither {

void DitherBandAvx2(const BandMemory& b, const std::uint8_t* const* rows, unsigned count)
{
    DitherBand<16>(b, rows, count);
}

}  // namespace dither
