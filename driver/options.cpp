/*
 * Turns an argument vector into a CommandLine by matching each word against a table of OptionRule,
 * and prints the same table as help rows. ParseCommandLine finds a rule through FindLong or
 * FindShort, takes the value if the rule wants one, runs the rule's check and appends to the
 * options list, which Has, Value and Values scan afterwards. Problems are kept as text for the
 * caller, and parsing goes on past them. ColourValue and CodeValue serve both the checks and the
 * code that later reads the same values, so the two agree on what is valid.
 */
#include "options.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The long option `name` stands for: an exact match, or the one option it
// abbreviates. Null when there is none; `ambiguous` tells the two apart.
const OptionRule* FindLong(const std::string& name, const std::vector<OptionRule>& rules, bool& ambiguous)
{
    // Means something only when the result is null: an exact match found after two prefix matches
    // returns its rule with this still true.
    ambiguous = false;
    const OptionRule* found = nullptr;
    for (const OptionRule& rule : rules) {
        if (rule.longName == nullptr)
            continue;
        // An exact match wins even when longer names begin with the same letters, so such an
        // option stays reachable.
        if (name == rule.longName)
            return &rule;
        // Comparing zero characters would match every rule, so the empty name of "--=x" is kept
        // out and ends up unrecognized rather than ambiguous.
        if (!name.empty() && std::strncmp(rule.longName, name.c_str(), name.size()) == 0) {
            if (found != nullptr)
                ambiguous = true;
            found = &rule;
        }
    }
    return ambiguous ? nullptr : found;
}

const OptionRule* FindShort(char name, const std::vector<OptionRule>& rules)
{
    for (const OptionRule& rule : rules) {
        if (rule.shortName != 0 && rule.shortName == name)
            return &rule;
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
    // Each match overwrites the one before, so the last occurrence wins.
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

CommandLine ParseCommandLine(int argc, char** argv, const std::vector<OptionRule>& rules)
{
    CommandLine line;
    // Later problems are dropped, so the user is told about the leftmost one.
    auto problem = [&line](const std::string& text) {
        if (line.problem.empty())
            line.problem = text;
    };
    auto check = [&line](const OptionRule& rule, const std::string& value) {
        if (rule.check != nullptr && line.valueProblem.empty())
            line.valueProblem = rule.check(value);
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty string, which the size test below makes a positional
        // argument.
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
            // The argument starts with "--", so eq is at least 2: for "--levels=x" it is 8, and
            // the name is the 6 characters from index 2.
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            bool ambiguous = false;
            const OptionRule* rule = FindLong(name, rules, ambiguous);
            if (rule == nullptr) {
                problem(std::string(ambiguous ? "option '" : "unrecognized option '") + "--" + name +
                        (ambiguous ? "' is ambiguous" : "'"));
                continue;
            }
            ParsedOption parsed {rule->id, {}};
            if (eq != std::string::npos) {
                if (!(rule->valueName != nullptr)) {
                    problem(std::string("option '--") + rule->longName + "' doesn't allow an argument");
                    continue;
                }
                parsed.value = arg.substr(eq + 1);
            } else if ((rule->valueName != nullptr)) {
                if (i + 1 >= argc || argv[i + 1] == nullptr) {
                    problem(std::string("option '--") + rule->longName + "' requires an argument");
                    continue;
                }
                // The next argument is taken whatever it looks like, even with a leading "-";
                // advancing i keeps the loop from parsing it again.
                parsed.value = argv[++i];
            }
            check(*rule, parsed.value);
            // Stored even when the check refused the value, so a caller must look at valueProblem
            // before it converts values.
            line.options.push_back(parsed);
            continue;
        }
        // A group of short options; one that takes a value takes the rest of
        // the group, or else the next argument.
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const OptionRule* rule = FindShort(arg[k], rules);
            if (rule == nullptr) {
                problem(std::string("invalid option -- '") + arg[k] + "'");
                // An unknown letter is skipped and the rest of the group is still parsed.
                continue;
            }
            ParsedOption parsed {rule->id, {}};
            if ((rule->valueName != nullptr)) {
                // The rest of the group is the value as it stands, so an "=" right after the
                // letter would be part of it.
                if (k + 1 < arg.size()) {
                    parsed.value = arg.substr(k + 1);
                } else if (i + 1 < argc && argv[i + 1] != nullptr) {
                    parsed.value = argv[++i];
                } else {
                    problem(std::string("option requires an argument -- '") + arg[k] + "'");
                    break;
                }
                check(*rule, parsed.value);
                line.options.push_back(parsed);
                break;
            }
            line.options.push_back(parsed);
        }
    }
    return line;
}

std::string HelpRows(const std::vector<ArgumentHelp>& arguments, const std::vector<OptionRule>& rules)
{
    // Names up to kMaxColumn - 2 wide share their line with the help, in a
    // column as wide as the widest of them needs; longer ones stand alone.
    constexpr std::size_t kMaxColumn = 24;
    std::vector<std::pair<std::string, const char*>> rows;
    for (const ArgumentHelp& a : arguments)
        rows.emplace_back(std::string("  ") + a.name, a.help);
    for (const OptionRule& r : rules) {
        // Six spaces are as wide as "  -h, ", which lines up the long names of options with and
        // without a short one.
        std::string name = r.shortName != 0 ? std::string("  -") + r.shortName + ", " : std::string(6, ' ');
        name += std::string("--") + r.longName;
        if (r.valueName != nullptr)
            name += std::string("=") + r.valueName;
        rows.emplace_back(name, r.help);
    }
    std::size_t column = 0;
    for (const auto& row : rows) {
        // In the preview's table "      --layout=LAYOUT" is 21 wide and sets the column to 23,
        // while "      --transparent=CODE" is 24, would need 26, and so is left out of the
        // measure.
        if (row.first.size() + 2 <= kMaxColumn)
            column = std::max(column, row.first.size() + 2);
    }
    std::string text;
    for (const auto& row : rows) {
        text += row.first;
        if (row.first.size() + 2 <= column)
            text += std::string(column - row.first.size(), ' ');
        else
            text += "\n" + std::string(column, ' ');
        for (const char* c = row.second; *c != '\0'; ++c) {
            text += *c;
            // Continuation lines of the help are indented to the same column; the rule's text
            // carries no indentation itself.
            if (*c == '\n')
                text += std::string(column, ' ');
        }
        text += '\n';
    }
    return text;
}

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned HexValue(char c)
{
    // Needs a character IsHexDigit accepted. Digits sort before letters in ASCII, and setting bit
    // 0x20 lowers the case: 'F' becomes 'f', which gives 5 + 10 = 15.
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> ColourValue(const std::string& text)
{
    const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    // The length is tested before the pairs are indexed below; "ff8000" gives 255, 128, 0.
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
        return std::nullopt;
    std::array<std::uint8_t, 3> colour {};
    for (std::size_t ch = 0; ch < 3; ++ch)
        colour[ch] = static_cast<std::uint8_t>(HexValue(digits[2 * ch]) * 16 + HexValue(digits[2 * ch + 1]));
    return colour;
}

std::optional<std::uint8_t> CodeValue(const std::string& text)
{
    unsigned value = 0;
    // A bare "0x" is too short for this branch and is refused below, at its 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // At most two hex digits, so the value fits a byte: 0xE3 is 14 * 16 + 3 = 227.
        if (text.size() > 4 || !std::all_of(text.begin() + 2, text.end(), IsHexDigit))
            return std::nullopt;
        for (std::size_t i = 2; i < text.size(); ++i)
            value = value * 16 + HexValue(text[i]);
        return static_cast<std::uint8_t>(value);
    }
    // Three digits at most keep the sum at or below 999, so it cannot overflow before the range
    // test; leading zeros are accepted, as in "007".
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// Follows the contract of OptionRule::check: an empty string accepts the value, any other text is
// the error line.
std::string CheckBackground(const std::string& text)
{
    if (ColourValue(text))
        return {};
    return "invalid --background value '" + text + "': it must be a colour as six hex digits, RRGGBB (ff8000)";
}

std::string CheckTransparent(const std::string& text)
{
    if (CodeValue(text))
        return {};
    return "invalid --transparent value '" + text + "': it must be a code from 0 to 255 (227 or 0xE3)";
}
