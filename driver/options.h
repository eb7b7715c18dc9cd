// The command line, GNU style: options may stand before or among the
// positional arguments, "--" ends them, a lone "-" is a positional argument,
// long options may be abbreviated while the abbreviation is unambiguous and
// take their value as "--name=value" or as the next argument, and short
// options may be grouped ("-qh").
#ifndef BMP332_DRIVER_OPTIONS_H
#define BMP332_DRIVER_OPTIONS_H

#include <string>
#include <vector>

struct OptionSpec {
    const char* longName;  // without the leading "--"
    char shortName;        // 0 when there is none
    bool takesValue;
    int id;
};

struct ParsedOption {
    int id;
    std::string value;
};

struct CommandLine {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> positional;
    // The first problem found ("unrecognized option '--x'"); empty if none.
    std::string problem;

    bool Has(int id) const;
    // The value of the last occurrence of option id; empty if not given.
    std::string Value(int id) const;
    // The values of every occurrence of option id, in the order given.
    std::vector<std::string> Values(int id) const;
};

CommandLine ParseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& specs);

#endif
