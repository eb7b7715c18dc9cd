#include "convert.h"

#include <cerrno>
#include <cstdio>

#include "bitmap/bitmap.h"
#include "converter_options.h"
#include "plan.h"
#include "platform/input_file.h"
#include "platform/output_transaction.h"
#include "platform/std_streams.h"
#include "platform/store_memory.h"

namespace {

// Reads the input into the image; false once the error has been said.
bool LoadInput(const Tool& tool, const Plan& plan, CBitmap& image)
{
    image.storeAllocator = PlatformStoreAllocator();
    // Where nothing changes the pixels before they are written (a key or
    // a background), the array is one piece (each piece goes through every
    // row) and the output is a file placed whole (standard output takes
    // the bytes as they come, and a read that failed part way would leave
    // them there), a large picture's rows are read from the file as the
    // output is written, without a store.
    image.deferRows =
        !plan.background && !plan.options.transparent && plan.options.split == 0 && !plan.header.standardOutput;
    InputFile input;
    bool loaded;
    if (plan.inPath == "-") {
        input.OpenStandardInput();
        loaded = image.Load(input);
    } else {
        loaded = image.Load(plan.inPath);
    }
    if (!loaded)
        PrintError(tool, plan.inName, image.error);
    return loaded;
}

// Prints the report line; true when it got through (or was not asked
// for), else false with the errno of the failure (0 if the library gave
// none) in `error`.
bool Report(const Plan& plan, const CBitmap& image, int& error)
{
    if (plan.quiet)
        return true;
    std::FILE* report = plan.ReportStream();
    errno = 0;
    // "bm" or "png", and the file's bits a pixel (a PNG's channels x bit depth).
    const char* format = image.sourceFormat == SourceFormat::Png ? "png" : "bm";
    std::fprintf(report, "Read %s %s width %u height %u %s %u\n", format, plan.inPath.c_str(),
                 static_cast<unsigned>(image.Width()), static_cast<unsigned>(image.Height()), format,
                 static_cast<unsigned>(image.biBitCount()));
    return FlushedThrough(report, error);
}

// Writes the header, or the declaration and the definition, as one
// transaction; false once the error has been said.
bool WriteOutputs(const Tool& tool, const Plan& plan, CBitmap& image)
{
    // A declaration that holds these bytes already is left as it is (its
    // contents, time and inode), so that a build whose tool notices (Ninja's
    // restat) does not compile the files that include it again.
    std::string declaration;
    bool declare = plan.declaration.has_value();
    if (declare) {
        declaration = image.FormatDeclaration(plan.arrayName, plan.options);
        declare = !FileHolds(plan.declaration->path, declaration);
    }
    std::vector<OutputTarget> targets;
    std::vector<std::string> names;  // how messages name each
    if (declare) {
        targets.push_back(*plan.declaration);
        names.push_back(plan.declaration->path);
    }
    // The bytes alone of an array cut into pieces go to a file each:
    // OUTHEADER.0, OUTHEADER.1, ...
    const std::size_t firstPiece = targets.size();
    const std::size_t rawPieces = plan.raw && plan.options.split > 0 ? image.PieceSizes(plan.options).size() : 0;
    for (std::size_t k = 0; k < rawPieces; ++k) {
        targets.push_back(OutputTarget::Of(plan.header.path + "." + std::to_string(k)));
        names.push_back(targets.back().path);
    }
    if (rawPieces == 0) {
        targets.push_back(plan.header);
        names.push_back(plan.header.standardOutput ? "standard output" : plan.header.path);
    }

    OutputTransaction outputs(targets);
    bool written = outputs.Open();
    if (written && declare) {
        ByteSink* sink = outputs.Begin(0);
        written = sink != nullptr;
        if (written) {
            sink->Write(declaration.data(), declaration.size());
            written = outputs.End(0);
        }
    }
    // Each file of the bytes alone, or the header.
    for (std::size_t index = firstPiece; written && index < targets.size(); ++index) {
        ByteSink* sink = outputs.Begin(index);
        if (sink == nullptr) {
            written = false;
            break;
        }
        if (rawPieces > 0)
            image.WriteRawPiece(*sink, plan.options, index - firstPiece);
        else if (plan.raw)
            image.WriteRaw(*sink, plan.options);
        else
            image.WriteHeader(*sink, plan.arrayName, plan.options);
        written = outputs.End(index, image.error);
    }
    written = written && outputs.Commit();
    if (!written) {
        // Memory that ran out, and rows that could not be read, are the
        // picture's; anything else is the file's.
        const Error& error = outputs.error();
        const bool picture = error.code == ErrorCode::OutOfMemory || error.code == ErrorCode::ReadInput;
        PrintError(tool, picture ? plan.inName : names.at(outputs.FailedOutput()), error);
    }
    return written;
}

Outcome Convert(const Tool& tool, const CommandLine& line)
{
    Plan plan;
    const std::optional<Refusal> refusal = MakePlan(line, plan);
    for (const std::string& warning : plan.warnings)
        PrintWarning(tool, warning);
    if (refusal) {
        Refuse(tool, refusal->text, refusal->withUsage);
        return refusal->outcome;
    }

    CBitmap image;
    if (!LoadInput(tool, plan, image))
        return Outcome::Failure;
    // Transparency, where it is asked for: the picture's own alpha, or
    // none (every pixel opaque), then the background under it.
    if (plan.background || plan.options.transparent) {
        image.SettleAlpha();
        if (plan.background)
            image.CompositeOver(plan.background->data());
    }
    const Error headerRefusal = image.HeaderRefusal(plan.options);
    if (headerRefusal) {
        PrintError(tool, plan.inName, headerRefusal);
        return Outcome::Failure;
    }
    // What is wrong with a picture that still converts: a warning each,
    // or with --strict the first one as the run's error.
    const std::string sizes =
        image.PrologueHoldsSizes(plan.options) &&
                !(plan.raw && plan.options.prologue && (image.Width() > 255 || image.Height() > 255))
            ? std::string()
        : plan.raw ? "width " + std::to_string(image.Width()) + " and height " + std::to_string(image.Height()) +
                         " do not both fit the prologue's bytes (at most 255); the raw prologue holds their low 8 bits"
                   : "width " + std::to_string(image.Width()) + " and height " + std::to_string(image.Height()) +
                         " do not both fit the prologue's byte elements (at most 255); C compilers "
                         "warn and C++ compilers reject the narrowing";
    if (plan.strict && (!image.warnings.empty() || !sizes.empty())) {
        PrintProblem(tool, plan.inName, image.warnings.empty() ? sizes : Describe(image.warnings.front()));
        return Outcome::Failure;
    }
    for (const Warning& warning : image.warnings)
        PrintProblem(tool, plan.inName, "warning: " + Describe(warning) + "; " + Consequence(warning));
    int reportError = 0;
    const bool reported = Report(plan, image, reportError);
    if (!sizes.empty())
        PrintWarning(tool, plan.inName + ": " + sizes);
    if (!WriteOutputs(tool, plan, image))
        return Outcome::Failure;
    // The header is written even when the report line was not; the run
    // then fails all the same.
    if (!reported) {
        PrintError(tool, "standard output", Error::System(ErrorCode::WriteOutput, reportError));
        return Outcome::Failure;
    }
    return Outcome::Success;
}

}  // namespace

int RunConverter(int argc, char** argv)
{
    return RunTool(ConverterTool(), argc, argv, Convert);
}
