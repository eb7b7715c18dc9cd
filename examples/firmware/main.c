/* Prints the size constants, sizeof and a hash of each picture's bytes,
   over semihosting. The pictures are used from two C files and one C++
   file; each array is defined once in the program. */
#include <stdint.h>
#include <stdio.h>

#include "panel.h"
#include "pictures.h"
#include "sunset.h"
#include "sunset.h" /* twice in one file */
#include "sunset_pixels.h"

#if SUNSET_WIDTH != 48 || SUNSET_HEIGHT != 32 || PANEL_WIDTH != 320 || PANEL_HEIGHT != 240
#error "the size constants are wrong"
#endif
#if SUNSET_PIXELS_SIZE != SUNSET_WIDTH * SUNSET_HEIGHT
#error "an array without the prologue holds the pixels alone"
#endif

unsigned long fnv1a(const unsigned char* bytes, unsigned long size)
{
    unsigned long hash = 2166136261ul;
    unsigned long i;
    for (i = 0; i < size; ++i)
        hash = ((hash ^ bytes[i]) * 16777619ul) & 0xFFFFFFFFul;
    return hash;
}

/* The largest power of two, up to 4096, that the address is a multiple of. */
static unsigned alignment(const void* p)
{
    uintptr_t address = (uintptr_t)p;
    unsigned align = 1;
    while (align < 4096 && address % (align * 2u) == 0)
        align *= 2;
    return align;
}

int main(void)
{
    const int same = fnv1a(sunset_pixels, sizeof sunset_pixels) == fnv1a(sunset + 3, sizeof sunset - 3);
    printf("sunset %dx%d size %d sizeof %u hash %08lx, panel %dx%d size %ld sizeof %lu hash %08lx, "
           "pixels size %d sizeof %u aligned %u %s\n",
           SUNSET_WIDTH, SUNSET_HEIGHT, SUNSET_SIZE, (unsigned)sizeof sunset, sunset_hash(), PANEL_WIDTH, PANEL_HEIGHT,
           (long)PANEL_SIZE, panel_sizeof(), panel_hash(), SUNSET_PIXELS_SIZE, (unsigned)sizeof sunset_pixels,
           alignment(sunset_pixels) >= 16 ? 16u : alignment(sunset_pixels), same ? "same" : "different");
    return 0;
}
