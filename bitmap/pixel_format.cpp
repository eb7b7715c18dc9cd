/*
 * Translates 8-bit colour codes between the red-green-blue order RRRGGGBB and the other byte
 * layouts, and tells which 0-255 levels the codes show as on a given machine. Two constant tables
 * drive it: the layout functions look up bit shifts through EntryOf, and the machine functions
 * scan kMachines, whose entries pair a layout with shown levels. Levels can also be read from
 * text, where LevelsNamed splits the three lists and ReadRising checks each one.
 */
#include "pixel_format.h"

#include <cstring>

#include "shown_levels.h"

namespace {

struct LayoutEntry {
    ByteLayout layout;
    const char* name;
    // Where each field's lowest bit lands: red, green, blue.
    unsigned shift[3];
};

// The three fields of a row must fill the byte without overlapping, or ToLayout and FromLayout
// stop being inverses. In BBGGGRRR red takes bits 0-2, green 3-5 and blue 6-7.
const LayoutEntry kLayouts[] = {
    {ByteLayout::RRRGGGBB, "RRRGGGBB", {5, 2, 0}}, {ByteLayout::RRRBBGGG, "RRRBBGGG", {5, 0, 3}},
    {ByteLayout::GGGRRRBB, "GGGRRRBB", {2, 5, 0}}, {ByteLayout::GGGBBRRR, "GGGBBRRR", {0, 5, 3}},
    {ByteLayout::BBRRRGGG, "BBRRRGGG", {3, 0, 6}}, {ByteLayout::BBGGGRRR, "BBGGGRRR", {0, 3, 6}},
};

const LayoutEntry& EntryOf(ByteLayout layout)
{
    for (const LayoutEntry& entry : kLayouts) {
        if (entry.layout == layout)
            return entry;
    }
    // A value missing from the table is treated as RRRGGGBB, so the returned reference is valid
    // for every input.
    return kLayouts[0];
}

// v x 255 / 7, rounded: the levels of an even 3-bit scale.
constexpr std::uint8_t Even3(unsigned v)
{
    // Adding 3, half of 7 rounded down, makes the division round to nearest: 4 gives 1023 / 7 =
    // 146, where plain truncation would give 145.
    return static_cast<std::uint8_t>((v * 255 + 3) / 7);
}

ShownLevels EvenLevels(std::array<std::uint8_t, 4> blue)
{
    ShownLevels levels {};
    for (unsigned v = 0; v < 8; ++v)
        levels.red[v] = levels.green[v] = Even3(v);
    levels.blue = blue;
    return levels;
}

// Filled by function calls, possibly at start-up, so static initialisers in other files must not
// rely on it.
const Machine kMachines[] = {
    // Layer 2 and sprites: the third blue bit is the OR of the other two,
    // so blue shows as 3-bit 0, 3, 5, 7. See-through: 0xE3.
    {"next", "ZX Spectrum Next layer 2 and sprites", ByteLayout::RRRGGGBB, EvenLevels({0, Even3(3), Even3(5), 255}),
     std::uint8_t {0xE3}},
    // SCREEN 8 of the V9938: blue 0, 2, 4, 7 of 7, as openMSX models it.
    {"msx2", "MSX2 SCREEN 8 (V9938)", ByteLayout::GGGRRRBB, EvenLevels({0, Even3(2), Even3(4), 255}), std::nullopt},
    {"uzebox", "Uzebox", ByteLayout::BBGGGRRR, EvenLevels({0, 85, 170, 255}), std::nullopt},
    {"rgb332", "FPGA boards, RP2040 VGA, SPI panels in 8-bit mode", ByteLayout::RRRGGGBB, ShownLevels::Repeated(),
     std::nullopt},
};

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A list of `count` numbers 0-255 separated by commas, each above the one
// before.
bool ReadRising(const std::string& text, std::uint8_t* out, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ',')
                return false;
            ++at;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // Stopping after four digits keeps value at 9999 or less, so a long run of digits cannot
        // overflow it.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
            ++digits;
        }
        // The i > 0 test also keeps out[-1] from being read. Equal neighbours fail: 0,85,85,255
        // stops at the second 85.
        if (digits == 0 || value > 255 || (i > 0 && value <= out[i - 1]))
            return false;
        out[i] = static_cast<std::uint8_t>(value);
    }
    // Leftover text, such as one number too many, fails the list; by then out has already been
    // written.
    return at == text.size();
}

}  // namespace

const char* LayoutName(ByteLayout layout)
{
    return EntryOf(layout).name;
}

std::optional<ByteLayout> LayoutNamed(const std::string& text)
{
    std::string upper;
    for (char c : text)
        upper += Upper(c);
    // The table's names are all upper case, so raising the input alone makes the match ignore
    // case.
    for (const LayoutEntry& entry : kLayouts) {
        if (upper == entry.name)
            return entry.layout;
    }
    return std::nullopt;
}

std::string LayoutNames()
{
    std::string names;
    for (const LayoutEntry& entry : kLayouts)
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

std::uint8_t ToLayout(std::uint8_t code, ByteLayout layout)
{
    const LayoutEntry& entry = EntryOf(layout);
    const unsigned r = code >> 5, g = (code >> 2) & 7, b = code & 3;
    // Code 0x4E has red 2, green 3, blue 2; in GGGRRRBB that is 8 | 96 | 2 = 0x6A, which
    // FromLayout turns back into 0x4E.
    return static_cast<std::uint8_t>((r << entry.shift[0]) | (g << entry.shift[1]) | (b << entry.shift[2]));
}

std::uint8_t FromLayout(std::uint8_t byte, ByteLayout layout)
{
    const LayoutEntry& entry = EntryOf(layout);
    const unsigned r = (byte >> entry.shift[0]) & 7, g = (byte >> entry.shift[1]) & 7, b = (byte >> entry.shift[2]) & 3;
    return static_cast<std::uint8_t>((r << 5) | (g << 2) | b);
}

ShownLevels ShownLevels::Repeated()
{
    ShownLevels levels {};
    for (unsigned v = 0; v < 8; ++v)
        levels.red[v] = levels.green[v] = static_cast<std::uint8_t>(ShownLevel3(v));
    for (unsigned v = 0; v < 4; ++v)
        levels.blue[v] = static_cast<std::uint8_t>(ShownLevel2(v));
    return levels;
}

bool ShownLevels::operator==(const ShownLevels& other) const
{
    return red == other.red && green == other.green && blue == other.blue;
}

unsigned ShownLevels::Level(int channel, unsigned code) const
{
    // The masks keep the index inside the arrays, and any channel other than 0 or 1 reads blue.
    return channel == 0 ? red[code & 7] : channel == 1 ? green[code & 7] : blue[code & 3];
}

std::optional<ShownLevels> LevelsNamed(const std::string& text, std::string& why)
{
    // R:...,/G:...,/B:...
    ShownLevels levels {};
    const std::size_t first = text.find('/');
    // Without the npos test, first + 1 would wrap to 0 and search from the start.
    const std::size_t second = first == std::string::npos ? first : text.find('/', first + 1);
    // Set before the checks so that each failing return carries it; success clears it.
    why = "it must be R:r0,...,r7/G:g0,...,g7/B:b0,...,b3, each list rising from 0-255";
    if (second == std::string::npos || text.find('/', second + 1) != std::string::npos)
        return std::nullopt;
    const std::string parts[3] = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                                  text.substr(second + 1)};
    const char* names[3] = {"R:", "G:", "B:"};
    // ReadRising writes straight into levels, which is discarded if a later list fails.
    std::uint8_t* lists[3] = {levels.red.data(), levels.green.data(), levels.blue.data()};
    const std::size_t counts[3] = {8, 8, 4};
    for (int ch = 0; ch < 3; ++ch) {
        const std::string& part = parts[ch];
        // The size test must come first, as it guards part[0] and part[1].
        if (part.size() < 2 || Upper(part[0]) != names[ch][0] || part[1] != ':' ||
            !ReadRising(part.substr(2), lists[ch], counts[ch]))
            return std::nullopt;
    }
    why.clear();
    return levels;
}

// Matches case exactly, unlike LayoutNamed. The result points into the static table, so the caller
// must not free it; an unknown name gives null.
const Machine* MachineNamed(const std::string& text)
{
    for (const Machine& machine : kMachines) {
        if (text == machine.name)
            return &machine;
    }
    return nullptr;
}

std::string MachineNames()
{
    std::string names;
    for (const Machine& machine : kMachines)
        names += (names.empty() ? "" : ", ") + std::string(machine.name);
    return names;
}
