// C++ beside C: the same arrays, and the constants in constant expressions.
#include "panel.h"
#include "small.h"

static_assert(sizeof panel == PANEL_SIZE, "complete size");
constexpr unsigned kPanelPixels = PANEL_WIDTH * PANEL_HEIGHT;
static_assert(kPanelPixels + 3 == PANEL_SIZE, "size constants");

unsigned char third_first_pixel()
{
    return panel[3] ^ small[3];
}
