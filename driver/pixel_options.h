// The options both programs take for the target's pixels: --layout,
// --levels, --machine, and the key colour of --transparent, which a machine
// may give. They are applied in the order given, so that an option after
// --machine overrides that part of it.
#ifndef BMP332_DRIVER_PIXEL_OPTIONS_H
#define BMP332_DRIVER_PIXEL_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>

#include "bitmap/pixel_format.h"
#include "options.h"

std::string CheckLayout(const std::string& text);
std::string CheckLevels(const std::string& text);
std::string CheckMachine(const std::string& text);

// The option ids of a program's table.
struct PixelOptionIds {
    int layout;
    int levels;
    int machine;
    int transparent;
};

struct PixelChoice {
    ByteLayout layout = ByteLayout::RRRGGGBB;
    ShownLevels levels = ShownLevels::Repeated();
    std::optional<std::uint8_t> key;
};

// The choice a command line makes, its values checked already.
PixelChoice ReadPixelOptions(const CommandLine& line, const PixelOptionIds& ids);

#endif
