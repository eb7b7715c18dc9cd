#include "options.h"

#include <cstring>

namespace {

// The long option `name` stands for: an exact match, or the one option it
// abbreviates. Null when there is none; `ambiguous` tells the two apart.
const OptionSpec* FindLong(const std::string& name, const std::vector<OptionSpec>& specs, bool& ambiguous)
{
    ambiguous = false;
    const OptionSpec* found = nullptr;
    for (const OptionSpec& spec : specs) {
        if (spec.longName == nullptr)
            continue;
        if (name == spec.longName)
            return &spec;
        if (!name.empty() && std::strncmp(spec.longName, name.c_str(), name.size()) == 0) {
            if (found != nullptr)
                ambiguous = true;
            found = &spec;
        }
    }
    return ambiguous ? nullptr : found;
}

const OptionSpec* FindShort(char name, const std::vector<OptionSpec>& specs)
{
    for (const OptionSpec& spec : specs) {
        if (spec.shortName != 0 && spec.shortName == name)
            return &spec;
    }
    return nullptr;
}

}  // namespace

bool CommandLine::Has(int id) const
{
    for (const ParsedOption& o : options) {
        if (o.id == id)
            return true;
    }
    return false;
}

std::string CommandLine::Value(int id) const
{
    std::string value;
    for (const ParsedOption& o : options) {
        if (o.id == id)
            value = o.value;
    }
    return value;
}

std::vector<std::string> CommandLine::Values(int id) const
{
    std::vector<std::string> values;
    for (const ParsedOption& o : options) {
        if (o.id == id)
            values.push_back(o.value);
    }
    return values;
}

CommandLine ParseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& specs)
{
    CommandLine line;
    auto problem = [&line](const std::string& text) {
        if (line.problem.empty())
            line.problem = text;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            const std::size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            bool ambiguous = false;
            const OptionSpec* spec = FindLong(name, specs, ambiguous);
            if (spec == nullptr) {
                problem(std::string(ambiguous ? "option '" : "unrecognized option '") + "--" + name +
                        (ambiguous ? "' is ambiguous" : "'"));
                continue;
            }
            ParsedOption parsed{spec->id, {}};
            if (eq != std::string::npos) {
                if (!spec->takesValue) {
                    problem(std::string("option '--") + spec->longName + "' doesn't allow an argument");
                    continue;
                }
                parsed.value = arg.substr(eq + 1);
            } else if (spec->takesValue) {
                if (i + 1 >= argc || argv[i + 1] == nullptr) {
                    problem(std::string("option '--") + spec->longName + "' requires an argument");
                    continue;
                }
                parsed.value = argv[++i];
            }
            line.options.push_back(parsed);
            continue;
        }
        // A group of short options; one that takes a value takes the rest of
        // the group, or else the next argument.
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const OptionSpec* spec = FindShort(arg[k], specs);
            if (spec == nullptr) {
                problem(std::string("invalid option -- '") + arg[k] + "'");
                continue;
            }
            ParsedOption parsed{spec->id, {}};
            if (spec->takesValue) {
                if (k + 1 < arg.size()) {
                    parsed.value = arg.substr(k + 1);
                } else if (i + 1 < argc && argv[i + 1] != nullptr) {
                    parsed.value = argv[++i];
                } else {
                    problem(std::string("option requires an argument -- '") + arg[k] + "'");
                    break;
                }
                line.options.push_back(parsed);
                break;
            }
            line.options.push_back(parsed);
        }
    }
    return line;
}
