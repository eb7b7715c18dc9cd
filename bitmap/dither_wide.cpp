// The ditherer's band of 16 rows, compiled for AVX2: its vectors of sixteen
// 16-bit lanes are one register each. Built on x86 with GCC or Clang only,
// and run only where the processor says it has AVX2 (ProcessorRunsWideBands(), in
// dither.cpp, compiled for any processor of the kind).
#include "dither_band.h"

namespace dither {

void DitherBand16(const BandMemory& b, const std::uint8_t* const* rows, unsigned count)
{
    DitherBand<16>(b, rows, count);
}

}  // namespace dither
