// The processor check where the compiler has no way to ask: no AVX2.
#include "cpu.h"

bool ProcessorHasAvx2()
{
    return false;
}
