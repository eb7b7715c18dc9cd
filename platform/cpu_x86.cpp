// The processor check on x86 with GCC or Clang, which ask the processor
// itself (CPUID) and are called from code built for any x86 processor.
#include "cpu.h"

bool ProcessorHasAvx2()
{
    return __builtin_cpu_supports("avx2");
}
