/*
 * Returns the size of badge plus one stored element, so the result needs the array's contents too.
 */
#include "badge.h"

unsigned long so_badge_size(void);

unsigned long so_badge_size(void)
{
    return sizeof badge + badge[3];
}
