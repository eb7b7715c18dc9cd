/*
 * Checks the values of the pixel options and folds them into one PixelChoice. The three checks run
 * from the option table while the command line is parsed; ReadPixelOptions looks the same names up
 * again afterwards and relies on their having passed.
 */
#include "pixel_options.h"

std::string CheckLayout(const std::string& text)
{
    if (LayoutNamed(text))
        return {};
    return "invalid --layout value '" + text + "': it must be one of " + LayoutNames();
}

std::string CheckLevels(const std::string& text)
{
    std::string why;
    if (LevelsNamed(text, why))
        return {};
    return "invalid --levels value '" + text + "': " + why;
}

std::string CheckMachine(const std::string& text)
{
    if (MachineNamed(text) != nullptr)
        return {};
    return "invalid --machine value '" + text + "': it must be one of " + MachineNames();
}

PixelChoice ReadPixelOptions(const CommandLine& line, const PixelOptionIds& ids)
{
    // Starts from the defaults of PixelChoice, which stand for whatever no option sets.
    PixelChoice choice;
    std::string why;
    for (const ParsedOption& option : line.options) {
        if (option.id == ids.machine) {
            // Used without a null test, as are the optionals below: the caller must have stopped
            // on a valueProblem first.
            const Machine* machine = MachineNamed(option.value);
            choice.layout = machine->layout;
            choice.levels = machine->levels;
            // A machine replaces all three parts, so it also overrides a --transparent given
            // before it.
            choice.key = machine->key;
        } else if (option.id == ids.layout) {
            choice.layout = *LayoutNamed(option.value);
        } else if (option.id == ids.levels) {
            choice.levels = *LevelsNamed(option.value, why);
        } else if (option.id == ids.transparent) {
            choice.key = CodeValue(option.value);
        }
    }
    return choice;
}
