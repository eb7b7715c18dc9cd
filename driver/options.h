// The command line, GNU style: options may stand before or among the
// positional arguments, "--" ends them, a lone "-" is a positional argument,
// long options may be abbreviated while the abbreviation is unambiguous and
// take their value as "--name=value" or as the next argument, and short
// options may be grouped ("-qh").
//
// Each program's options are one table of rules: the parser, the help text
// and the check of each value all come from it.
#ifndef BMP332_DRIVER_OPTIONS_H
#define BMP332_DRIVER_OPTIONS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OptionRule {
    int id;
    const char* longName;  // without the leading "--"
    char shortName;  // 0 when there is none
    const char* valueName;  // in the help ("FILE"); null when the option takes no value
    // The help, lines separated by "\n", without their indentation.
    const char* help;
    // Why a value cannot be taken, as the error line says it; empty when it
    // can. Null for options that take any value or none.
    std::string (*check)(const std::string& value);
};

// A positional argument, for the help.
struct ArgumentHelp {
    const char* name;  // "<infile>"
    const char* help;
};

struct ParsedOption {
    int id;
    std::string value;
};

struct CommandLine {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> positional;
    // The first problem of the command line's shape ("unrecognized option
    // '--x'"); empty if none.
    std::string problem;
    // The first value its rule's check refused, as the error line says it;
    // empty if none.
    std::string valueProblem;

    bool Has(int id) const;
    // The value of the last occurrence of option id; empty if not given.
    std::string Value(int id) const;
    // The values of every occurrence of option id, in the order given.
    std::vector<std::string> Values(int id) const;
};

// A colour given as six hex digits, RRGGBB (or #RRGGBB): red, green, blue.
std::optional<std::array<std::uint8_t, 3>> ColourValue(const std::string& text);
// A byte given as a number from 0 to 255, or as 0x and one or two hex digits.
std::optional<std::uint8_t> CodeValue(const std::string& text);

// The checks of --background and --transparent, which both programs take.
std::string CheckBackground(const std::string& text);
std::string CheckTransparent(const std::string& text);

// Parses the arguments and checks every value by its rule.
CommandLine ParseCommandLine(int argc, char** argv, const std::vector<OptionRule>& rules);

// The rows of the help: the arguments, then the options in the table's
// order, each name in a column of its own and its help beside it.
std::string HelpRows(const std::vector<ArgumentHelp>& arguments, const std::vector<OptionRule>& rules);

#endif
