/*
 * Holds the preview's option table and the ToolSpec that points to it. PreviewTool hands the spec
 * to RunTool, and the parsed values come back to the preview's run under the ids used here.
 */
#include "preview_options.h"

#include "pixel_options.h"

namespace {

// The order here is the order of the help rows. Names may be abbreviated, so a new one can make a
// short form ambiguous: "--l" already fits both layout and levels, while "--la" finds layout.
const std::vector<OptionRule> kRules = {
    {kPreviewLayout, "layout", 0, "LAYOUT",
     "the layout the header was converted for:\nRRRGGGBB (the default), RRRBBGGG, GGGRRRBB,\nGGGBBRRR, BBRRRGGG or "
     "BBGGGRRR",
     CheckLayout},
    {kPreviewLevels, "levels", 0, "LEVELS",
     "what each code shows: R:r0,...,r7/G:g0,...,g7/\nB:b0,...,b3 (the default repeats each code's bits)", CheckLevels},
    {kPreviewMachine, "machine", 0, "NAME",
     "the layout, levels and key colour of next, msx2,\nuzebox or rgb332; options after it override its\nparts",
     CheckMachine},
    {kPreviewTransparent, "transparent", 0, "CODE",
     "pixels of CODE (0 to 255, or 0xE3) are see-through:\nshown as a checkerboard, or as --background",
     CheckTransparent},
    {kPreviewBackground, "background", 0, "RRGGBB", "the colour see-through pixels are shown as (six hex\ndigits)",
     CheckBackground},
    {kPreviewHelp, "help", 'h', nullptr, "print this help and exit", nullptr},
    {kPreviewVersion, "version", 0, nullptr, "print the version and exit", nullptr},
};

// The two argument rows describe the positionals that the preview reads by index, input first.
const ToolSpec kTool = {
    "bmp332-preview",
    "<header.h> <out.bmp>",
    2,
    "Shows a header written by bmp332 as a 24-bit BMP, each pixel as an RGB\n"
    "3-3-2 display shows it.",
    {{"<header.h>", "the header to read; - reads standard input"},
     {"<out.bmp>", "the BMP file to write; - (or /dev/stdout) writes standard\noutput"}},
    &kRules,
    kPreviewHelp,
    kPreviewVersion,
    "Exit status: 0 when the BMP was written, 1 when it could not be, 2 for\n"
    "wrong arguments.\n"
    "See bmp332-preview(1).\n",
};

}  // namespace

// Returns a reference to the one static spec, which callers must not outlive or need to copy.
const ToolSpec& PreviewTool()
{
    return kTool;
}
