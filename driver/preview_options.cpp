#include "preview_options.h"

namespace {

enum PreviewOption { kHelp, kVersion };

const std::vector<OptionRule> kRules = {
    {kHelp, "help", 'h', nullptr, "print this help and exit", nullptr},
    {kVersion, "version", 0, nullptr, "print the version and exit", nullptr},
};

const ToolSpec kTool = {
    "bmp332-preview",
    "<header.h> <out.bmp>",
    2,
    "Shows a header written by bmp332 as a 24-bit BMP, each pixel as an RGB\n"
    "3-3-2 display shows it.",
    {{"<header.h>", "the header to read; - reads standard input"},
     {"<out.bmp>", "the BMP file to write; - (or /dev/stdout) writes standard\noutput"}},
    &kRules,
    kHelp,
    kVersion,
    "Exit status: 0 when the BMP was written, 1 when it could not be, 2 for\n"
    "wrong arguments.\n"
    "See bmp332-preview(1).\n",
};

}  // namespace

const ToolSpec& PreviewTool()
{
    return kTool;
}
