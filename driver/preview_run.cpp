// The preview's run: a header written by bmp332 shown as a 24-bit BMP, the
// way an RGB 3-3-2 display would show it.
#include "preview_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "cli.h"
#include "pixel_options.h"
#include "preview_options.h"
#include "platform/input_file.h"
#include "platform/output_transaction.h"
#include "preview/preview.h"

namespace {

// The whole of a file ("-": standard input); false with the errno in
// `error` when it cannot be read.
bool ReadWhole(const std::string& path, std::string& text, int& error)
{
    InputFile in;
    if (path == "-") {
        in.OpenStandardInput();
    } else if (!in.Open(path)) {
        error = in.OpenError();
        return false;
    }
    text.clear();
    char block[65536];
    std::size_t n;
    while ((n = in.Read(block, sizeof block)) > 0)
        text.append(block, n);
    if (in.ReadError() != 0) {
        error = in.ReadError() > 0 ? in.ReadError() : EIO;
        return false;
    }
    error = 0;
    return true;
}

Outcome Preview(const Tool& tool, const CommandLine& line)
{
    const std::string& inPath = line.positional[0];
    const std::string& outPath = line.positional[1];
    const std::string inName = inPath == "-" ? "standard input" : inPath;
    if (!line.valueProblem.empty()) {
        Refuse(tool, line.valueProblem, false);
        return Outcome::Usage;
    }

    std::string text;
    int readError = 0;
    if (!ReadWhole(inPath, text, readError)) {
        PrintError(tool, inName, Error::System(ErrorCode::ReadInput, readError));
        return Outcome::Failure;
    }
    // A definition's declaration is found as a compiler finds it: beside
    // the definition (in the current folder for standard input).
    const std::filesystem::path folder =
        inPath == "-" ? std::filesystem::path(".") : std::filesystem::u8path(inPath).parent_path();
    auto readInclude = [&folder](const std::string& name, std::string& included, std::string& reason) {
        const std::filesystem::path path =
            folder.empty() ? std::filesystem::u8path(name) : folder / std::filesystem::u8path(name);
        int error = 0;
        if (ReadWhole(path.u8string(), included, error))
            return true;
        reason = std::strerror(error);
        return false;
    };
    Rgb332Image image;
    std::string why;
    if (!ParseHeader(text, readInclude, image, why)) {
        PrintProblem(tool, inName, "not a bmp332 header: " + why);
        return Outcome::Failure;
    }
    PreviewLook look;
    const PixelChoice pixels =
        ReadPixelOptions(line, {kPreviewLayout, kPreviewLevels, kPreviewMachine, kPreviewTransparent});
    look.layout = pixels.layout;
    look.levels = pixels.levels;
    look.key = pixels.key;
    if (line.Has(kPreviewBackground))
        look.background = ColourValue(line.Value(kPreviewBackground));
    const std::vector<std::uint8_t> bmp = PreviewBmp(image, look);
    const OutputTarget target = OutputTarget::Of(outPath);
    OutputTransaction out({target});
    ByteSink* sink = out.Open() ? out.Begin(0) : nullptr;
    bool written = sink != nullptr;
    if (written) {
        sink->Write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
        written = out.End(0) && out.Commit();
    }
    if (!written) {
        PrintError(tool, target.standardOutput ? "standard output" : outPath, out.error());
        return Outcome::Failure;
    }
    return Outcome::Success;
}

// The preview, with memory that runs out said as any other failure is.
Outcome GuardedPreview(const Tool& tool, const CommandLine& line)
{
    try {
        return Preview(tool, line);
    } catch (const std::bad_alloc&) {
        // A header too large for the memory there is: one line, as any
        // other failure, and no output (the transaction was abandoned).
        const std::string& in = line.positional[0];
        PrintProblem(tool, in == "-" ? "standard input" : in, "out of memory for the picture");
        return Outcome::Failure;
    }
}

}  // namespace

int RunPreview(int argc, char** argv)
{
    return RunTool(PreviewTool(), argc, argv, GuardedPreview);
}
