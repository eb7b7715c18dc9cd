// The C++ file: the panel picture, with its size checked at compile time.
#include "panel.h"
#include "pictures.h"
#include "sunset.h"

static_assert(PANEL_SIZE == 3 + PANEL_WIDTH * PANEL_HEIGHT, "PANEL_SIZE counts the prologue and the pixels");
static_assert(sizeof panel == PANEL_SIZE, "the declaration has the complete size");
static_assert(sizeof sunset == SUNSET_SIZE, "the declaration has the complete size");

constexpr unsigned kPixels = PANEL_WIDTH * PANEL_HEIGHT;  // above 255, as a C++ constant

unsigned long panel_hash()
{
    return fnv1a(panel, 3 + kPixels);
}

unsigned long panel_sizeof()
{
    return sizeof panel;
}
