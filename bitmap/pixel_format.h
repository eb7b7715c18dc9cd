// The target's own pixels: where the three fields go in the byte (the
// layout), what each code looks like on the target's screen (the shown
// levels), and the machines whose colour is one such byte, as presets.
//
// Every code is worked out in the RRRGGGBB order (red bits 7-5, green 4-2,
// blue 1-0) and only then placed in the target's layout, so the rest of the
// program knows one order.
#ifndef BMP332_BITMAP_PIXEL_FORMAT_H
#define BMP332_BITMAP_PIXEL_FORMAT_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The byte's fields from its highest bit: R and G 3 bits each, B 2.
enum class ByteLayout {
    RRRGGGBB,
    RRRBBGGG,
    GGGRRRBB,
    GGGBBRRR,
    BBRRRGGG,
    BBGGGRRR,
};

// "RRRGGGBB" and the rest, as the option spells them.
const char* LayoutName(ByteLayout layout);
// The layout an option's text names (upper or lower case), if any.
std::optional<ByteLayout> LayoutNamed(const std::string& text);
// Every layout's name, for messages: "RRRGGGBB, RRRBBGGG, ...".
std::string LayoutNames();

// A code in RRRGGGBB order placed in the layout, and back.
std::uint8_t ToLayout(std::uint8_t code, ByteLayout layout);
std::uint8_t FromLayout(std::uint8_t byte, ByteLayout layout);

// The 8-bit intensity each code of a channel shows: eight for red and for
// green, four for blue.
struct ShownLevels {
    std::array<std::uint8_t, 8> red;
    std::array<std::uint8_t, 8> green;
    std::array<std::uint8_t, 4> blue;

    // The bits of each code repeated: 0, 36, 73, ... 255 and 0, 85, 170, 255.
    static ShownLevels Repeated();
    bool operator==(const ShownLevels& other) const;
    bool operator!=(const ShownLevels& other) const { return !(*this == other); }
    // The level of channel 0 (red), 1 (green) or 2 (blue) for its code.
    unsigned Level(int channel, unsigned code) const;
};

// The levels an option's text gives, R:r0,...,r7/G:g0,...,g7/B:b0,...,b3,
// each list rising; or why not, in `why`.
std::optional<ShownLevels> LevelsNamed(const std::string& text, std::string& why);

// A machine whose colour is one 3-3-2 byte.
struct Machine {
    const char* name;
    const char* what;  // for the help
    ByteLayout layout;
    ShownLevels levels;
    std::optional<std::uint8_t> key;  // its see-through code, if it has one
};

// The machine an option's text names, if any.
const Machine* MachineNamed(const std::string& text);
// Every machine's name, for messages: "next, msx2, uzebox, rgb332".
std::string MachineNames();

#endif
