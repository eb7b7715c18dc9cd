/*
 * Resolves a parsed command line into a Plan, or into the first Refusal that applies. MakePlan
 * copies the paths and flags, has CheckArrayName judge the name, tests which options go together,
 * and only then lets ReadHeaderOptions convert the values. The declaration's path is compared with
 * the input and the definition last. The order matters: the conversions expect values that passed
 * their checks.
 */
#include "plan.h"

#include <filesystem>

#include "array_name.h"
#include "converter_options.h"
#include "pixel_options.h"
#include "platform/paths.h"
#include "platform/std_streams.h"

namespace fs = std::filesystem;

namespace {

// The array name's rules: a refusal, or warnings for a plain header, which
// takes any name as given.
std::optional<Refusal> CheckArrayName(Plan& plan, bool declare)
{
    const std::string& name = plan.arrayName;
    // Refused for the plain header too, unlike the keyword and identifier tests below, which only
    // warn there.
    if (name.empty() || HoldsControlCharacter(name))
        return Refusal {std::string("invalid array name: ") +
                        (name.empty() ? "it is empty" : "it holds a control character")};
    if (IsKeyword(name)) {
        // With a declaration the name must be one that C and C++ code can declare, so what is a
        // warning for a plain header becomes a refusal.
        if (declare)
            return Refusal {"invalid array name: " + name + " is a C or C++ keyword"};
        plan.warnings.push_back("array name " + name + " is a C or C++ keyword; it is inserted as given");
    }
    if (!IsIdentifier(name)) {
        if (declare)
            return Refusal {"invalid array name: " + name + " is not a C identifier, which --declaration needs"};
        plan.warnings.push_back("array name " + name + " is not a C identifier; it is inserted as given");
    }
    return std::nullopt;
}

// The options that shape the header, whose values their checks passed.
void ReadHeaderOptions(const CommandLine& line, HeaderOptions& options)
{
    options.dither = line.Has(kDither);
    options.prologue = !line.Has(kNoPrologue);
    // Repeated options add up, joined by one space in the order given; --qualifier and
    // --definition-attribute style lists below are built the same way.
    for (const std::string& text : line.Values(kAttribute))
        options.attributes += (options.attributes.empty() ? "" : " ") + text;
    for (const std::string& header : line.Values(kInclude))
        options.includes.push_back(IncludeOperand(header));
    // Converted only when given; otherwise the default in HeaderOptions stands, as it does for the
    // split.
    if (line.Has(kAlign))
        options.align = AlignValue(line.Value(kAlign));
    // The ids must stand in the order of PixelOptionIds: all are plain integers, so two swapped
    // ones would still compile.
    const PixelChoice pixels = ReadPixelOptions(line, {kLayout, kLevels, kMachine, kTransparent});
    options.layout = pixels.layout;
    options.levels = pixels.levels;
    options.transparent = pixels.key;
    if (line.Has(kSplit))
        options.split = SplitValue(line.Value(kSplit));
    options.splitRows = line.Has(kSplitRows);
    for (const std::string& text : line.Values(kQualifier))
        options.qualifiers += (options.qualifiers.empty() ? "" : " ") + text;
    for (const std::string& text : line.Values(kDefinitionAttribute))
        options.definitionAttributes += (options.definitionAttributes.empty() ? "" : " ") + text;
}

}  // namespace

// Needs at least three positional arguments, which are indexed without a test. On a refusal the
// plan is only partly filled, though its warnings are already there to be said.
std::optional<Refusal> MakePlan(const CommandLine& line, Plan& plan)
{
    plan.inPath = line.positional[0];
    plan.inName = plan.inPath == "-" ? "standard input" : plan.inPath;
    plan.header = OutputTarget::Of(line.positional[1]);
    plan.arrayName = line.positional[2];
    plan.quiet = line.Has(kQuiet);
    plan.strict = line.Has(kStrict);
    plan.raw = line.Has(kRaw);
    const bool declare = line.Has(kDeclaration);

    if (std::optional<Refusal> refusal = CheckArrayName(plan, declare))
        return refusal;
    std::optional<OutputTarget> declaration;
    if (declare) {
        // Resolved early but copied into the plan only after every test of the path has passed.
        declaration = OutputTarget::Of(line.Value(kDeclaration));
        if (declaration->path.empty() || declaration->standardOutput)
            return Refusal {"--declaration needs the path of a file", Outcome::Usage, true};
    }
    // Must come before ReadHeaderOptions and the background, because the parser keeps options
    // whose values were refused.
    if (!line.valueProblem.empty())
        return Refusal {line.valueProblem};
    // These tests look at which options are present, not at their values, and the first that fails
    // is the one reported.
    if (line.Has(kForm) && !declare)
        return Refusal {"--form needs --declaration: it shapes the definition that goes with the declaration"};
    if (line.Has(kSplitRows) && !line.Has(kSplit))
        return Refusal {"--split-rows needs --split: it says where the pieces are cut"};
    // Standard output is a single stream and cannot take one file for each piece.
    if (line.Has(kSplit) && plan.raw && plan.header.standardOutput)
        return Refusal {"--split with --raw writes a file for each piece, so <outheader> must be a file name"};
    if (line.Has(kForm) && plan.raw)
        return Refusal {"--form shapes the definition's text, and --raw writes the bytes alone"};
    ReadHeaderOptions(line, plan.options);
    if (line.Has(kBackground))
        plan.background = BackgroundValue(line.Value(kBackground));
    if (!declare)
        return std::nullopt;

    // The declaration may replace neither the picture nor the definition,
    // and must be a name the definition can include.
    const std::string& path = declaration->path;
    // A definition on standard output includes the declaration by its name.
    const std::string include = plan.header.standardOutput ? fs::u8path(path).filename().generic_u8string()
                                                           : PathFromFolderOf(plan.header.path, path);
    // The tests run as one chain, so only the first problem is named. Overwriting the input or the
    // definition is ruled out with or without --raw; the two about the include are skipped for raw
    // bytes, which hold no #include line.
    const char* problem = nullptr;
    // An input of "-" has no path to compare, so the declaration is compared with the file behind
    // standard input instead.
    if (plan.inPath != "-" ? SameFile(path, plan.inPath) : IsTheFileOfStandardInput(path))
        problem = "names the input";
    else if (!plan.header.standardOutput && SameFile(path, plan.header.path))
        problem = "names the same file as <outheader>, which holds the definition";
    else if (include.empty() && !plan.raw)
        problem = "lies where no #include \"...\" from the definition's folder reaches it (another drive?)";
    else if (!plan.raw && !FitsAnInclude(include))
        problem = "cannot stand in the definition's #include \"...\"";
    if (problem != nullptr)
        return Refusal {"--declaration=" + path + " " + problem};
    plan.declaration = declaration;
    // Raw output keeps the default kind, as there is no definition text to shape, but the
    // declaration is still part of the plan.
    if (!plan.raw)
        plan.options.kind = DefinitionHeader {include, FormValue(line.Value(kForm))};
    return std::nullopt;
}
