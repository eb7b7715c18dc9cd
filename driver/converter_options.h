// The converter's command line: its option table (names, values, help and
// checks in one place) and the readings of the values the checks let
// through.
#ifndef BMP332_DRIVER_CONVERTER_OPTIONS_H
#define BMP332_DRIVER_CONVERTER_OPTIONS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "cli.h"

enum ConverterOption {
    kQuiet,
    kDither,
    kDeclaration,
    kForm,
    kAttribute,
    kInclude,
    kAlign,
    kBackground,
    kTransparent,
    kLayout,
    kLevels,
    kMachine,
    kQualifier,
    kDefinitionAttribute,
    kRaw,
    kSplit,
    kSplitRows,
    kNoPrologue,
    kStrict,
    kHelp,
    kVersion,
};

// Every option of the converter, in the order the help lists them.
const std::vector<OptionRule>& ConverterOptions();
// The converter's command line as a whole.
const ToolSpec& ConverterTool();

// The values, once their checks passed.
unsigned AlignValue(const std::string& text);
std::uint64_t SplitValue(const std::string& text);
DefinitionForm FormValue(const std::string& text);
std::array<std::uint8_t, 3> BackgroundValue(const std::string& text);
// The #include operand for an --include value: as given when it carries its
// own quotes or angle brackets, else in angle brackets.
std::string IncludeOperand(const std::string& header);
// Whether a name can stand between the quotes of #include "...".
bool FitsAnInclude(const std::string& name);

#endif
