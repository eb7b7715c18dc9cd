/* Prints the size constants, sizeof and a hash of each picture's bytes,
   over semihosting. The pictures are used from two C files and one C++
   file; each array is defined once in the program. */
#include <stdio.h>

#include "panel.h"
#include "pictures.h"
#include "sunset.h"
#include "sunset.h" /* twice in one file */

#if SUNSET_WIDTH != 48 || SUNSET_HEIGHT != 32 || PANEL_WIDTH != 320 || PANEL_HEIGHT != 240
#error "the size constants are wrong"
#endif

unsigned long fnv1a(const unsigned char *bytes, unsigned long size)
{
    unsigned long hash = 2166136261ul;
    unsigned long i;
    for (i = 0; i < size; ++i)
        hash = ((hash ^ bytes[i]) * 16777619ul) & 0xFFFFFFFFul;
    return hash;
}

int main(void)
{
    printf("sunset %dx%d size %d sizeof %u hash %08lx; panel %dx%d size %ld sizeof %lu hash %08lx\n",
           SUNSET_WIDTH, SUNSET_HEIGHT, SUNSET_SIZE, (unsigned)sizeof sunset, sunset_hash(),
           PANEL_WIDTH, PANEL_HEIGHT, (long)PANEL_SIZE, panel_sizeof(), panel_hash());
    return 0;
}
