/*
 * Gives the size in bytes of the array icon.
 */
#include "gfx.h"

unsigned long gfx_icon_size(void)
{
    return sizeof icon;
}
