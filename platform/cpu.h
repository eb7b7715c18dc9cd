// What the processor the program runs on can do.
#ifndef BMP332_PLATFORM_CPU_H
#define BMP332_PLATFORM_CPU_H

// True where the processor runs AVX2 instructions (x86 only).
bool ProcessorHasAvx2();

#endif
