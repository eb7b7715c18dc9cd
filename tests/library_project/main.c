/*
 * Prints the sizes and two sample values, after a preprocessor check that ICON_SIZE is width times
 * height plus 3.
 */
#include <stdio.h>

#include "gfx.h"
#include "logo.h"

unsigned long so_badge_size(void);
unsigned long obj_mark_size(void);

#if ICON_SIZE != ICON_WIDTH * ICON_HEIGHT + 3
#error "the library's size constants reach its users"
#endif

int main(void)
{
    printf("icon %lu %lu logo %u %u badge %lu mark %lu\n", gfx_icon_size(), (unsigned long)ICON_SIZE,
           (unsigned)sizeof logo, logo[3], so_badge_size(), obj_mark_size());
    return 0;
}
