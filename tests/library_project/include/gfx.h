/* The library's public header: it needs the picture's size constants. */
#ifndef GFX_H
#define GFX_H

#include "icon.h"

unsigned long gfx_icon_size(void);

#endif
