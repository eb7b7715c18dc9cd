// The program in a project that enables only C++.
#include <cstdint>
#include <cstdio>

#include "common.h"
#include "panel.h"
#include "small.h"
#include "small.h"
#include "smooth.h"
#include "pixels.h"

static_assert(SMALL_WIDTH == 5 && SMALL_HEIGHT == 3 && SMALL_SIZE == 18, "size constants");
static_assert(sizeof small == SMALL_SIZE, "complete size");
// Without the three prologue bytes the size is just 5 * 3 = 15, where small has 18.
static_assert(PIXELS_SIZE == 15 && sizeof pixels == 15, "no prologue");
static_assert(alignof(decltype(pixels)) >= 1, "an array");
// The size macros must work in a constant expression: 320 * 240 = 76800, prologue not counted.
constexpr unsigned kPanelPixels = PANEL_WIDTH * PANEL_HEIGHT;
static_assert(kPanelPixels == 76800, "size constants");

int main()
{
    // The alignment test goes through uintptr_t because a pointer has no % operator.
    std::printf("small %u %lx panel %u %lx smooth %lx pixels %u %lx %s\n", static_cast<unsigned>(sizeof small),
                fnv1a(small, sizeof small), static_cast<unsigned>(sizeof panel), panel_hash(),
                fnv1a(smooth, sizeof smooth), static_cast<unsigned>(sizeof pixels), fnv1a(pixels, sizeof pixels),
                reinterpret_cast<std::uintptr_t>(pixels) % 64 == 0 ? "aligned" : "unaligned");
    return 0;
}
