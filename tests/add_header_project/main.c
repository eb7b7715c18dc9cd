/*
 * Prints the sizes and FNV-1a hashes of the embedded arrays on one line, after the preprocessor
 * has checked their size macros. The hash of panel is taken in second.c, so two C files share that
 * array.
 */
#include <stdio.h>

#include "common.h"
#include "panel.h"
#include "small.h"
#include "small.h"
#include "smooth.h"
#include "pixels.h"

#if SMALL_WIDTH != 5 || SMALL_HEIGHT != 3 || SMALL_SIZE != 18
#error "wrong size constants"
#endif
#if PIXELS_WIDTH != 5 || PIXELS_HEIGHT != 3 || PIXELS_SIZE != 15
#error "wrong size constants without the prologue"
#endif
#if PANEL_WIDTH != 320 || PANEL_HEIGHT != 240 || PANEL_SIZE != 76803
#error "wrong size constants"
#endif

int main(void)
{
    printf("small %u %lx panel %u %lx smooth %lx pixels %u %lx %s\n", (unsigned)sizeof small,
           fnv1a(small, sizeof small), (unsigned)sizeof panel, panel_hash(), fnv1a(smooth, sizeof smooth),
           (unsigned)sizeof pixels, fnv1a(pixels, sizeof pixels),
           (unsigned long)pixels % 64 == 0 ? "aligned" : "unaligned");
    return 0;
}
