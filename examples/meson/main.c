/* Checks that the pair made at build time holds the sample picture: its
 * size constants, its prologue and an FNV-1a hash of its 48 x 32 pixel
 * bytes. */
#include <stdio.h>

#include "sunset.h"

int main(void)
{
    unsigned long hash = 2166136261ul;
    unsigned i;
    if (SUNSET_WIDTH != 48 || SUNSET_HEIGHT != 32 || sizeof sunset != SUNSET_SIZE || sunset[0] != 8 ||
        sunset[1] != 32 || sunset[2] != 48) {
        printf("wrong sizes or prologue: %u bytes\n", (unsigned)sizeof sunset);
        return 1;
    }
    for (i = 3; i < sizeof sunset; ++i)
        hash = ((hash ^ sunset[i]) * 16777619ul) & 0xFFFFFFFFul;
    if (hash != 0xb806f232ul) {
        printf("wrong pixels: hash %08lx\n", hash);
        return 1;
    }
    printf("sunset.h and sunset.c hold the 48 x 32 sample picture\n");
    return 0;
}
