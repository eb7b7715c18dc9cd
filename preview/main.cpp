// bmp332-preview: shows a header written by bmp332 as a 24-bit BMP, the way
// an RGB 3-3-2 display would show it.
//   bmp332-preview [options] <header.h> <out.bmp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/output_file.h"
#include "driver/options.h"
#include "platform/files.h"
#include "platform/std_streams.h"
#include "driver/cli.h"
#include "preview.h"

namespace {

enum OptionId { kHelp, kVersion };

const char kHelpText[] =
    "Shows a header written by bmp332 as a 24-bit BMP, each pixel as an RGB\n"
    "3-3-2 display shows it.\n"
    "\n"
    "  <header.h>     the header to read; - reads standard input\n"
    "  <out.bmp>      the BMP file to write; - (or /dev/stdout) writes standard\n"
    "                 output\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when the BMP was written, 1 when it could not be, 2 for\n"
    "wrong arguments.\n"
    "See bmp332-preview(1).\n";

// The whole of a file ("-": standard input); false with the errno in
// `error` when it cannot be read.
bool ReadWhole(const std::string& path, std::string& text, int& error)
{
    // Cleared so that a failed open which sets no errno is reported as EIO, not as some older
    // error.
    errno = 0;
    std::FILE* in = path == "-" ? stdin : OpenFile(path, "rb");
    if (in == nullptr) {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    text.clear();
    char block[65536];
    std::size_t n;
    // A count of 0 means the end or an error, which ferror tells apart below. After an error the
    // text keeps what was read before it.
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        text.append(block, n);
    const bool failed = std::ferror(in) != 0;
    // Taken before fclose, which may change errno. A failure never gives 0, so callers can turn
    // the value into a message.
    error = failed && errno != 0 ? errno : (failed ? EIO : 0);
    if (in != stdin)
        std::fclose(in);
    return !failed;
}

// Reads the header whole, parses it, builds the BMP in memory and only then opens the output, so a
// header that cannot be read or parsed leaves the output path untouched.
int RunPreview(int argc, char** argv)
{
    PrepareStandardStreams();
    const Tool tool = MakeTool("bmp332-preview", "<header.h> <out.bmp>", argc, argv);
    const CommandLine line =
        ParseCommandLine(argc, argv, {{"help", 'h', false, kHelp}, {"version", 0, false, kVersion}});
    // Help and version are looked at before the problem, so a line that has one of them as well as
    // a mistake still prints it and does not end as a usage error.
    if (line.Has(kHelp)) {
        PrintUsage(tool, stdout);
        std::printf("\n%s", kHelpText);
        return FinishStandardOutput(tool, kExitSuccess);
    }
    if (line.Has(kVersion)) {
        PrintVersion(tool);
        return FinishStandardOutput(tool, kExitSuccess);
    }
    if (!line.problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", tool.name, line.problem.c_str());
        PrintUsage(tool, stderr);
        return kExitUsage;
    }
    // The status stays that of wrong arguments whatever the flush of standard output comes to, so
    // its result is not used.
    if (line.positional.size() < 2) {
        PrintUsage(tool, stdout);
        FinishStandardOutput(tool, kExitUsage);
        return kExitUsage;
    }
    const std::string& inPath = line.positional[0];
    const std::string& outPath = line.positional[1];
    const std::string inName = inPath == "-" ? "standard input" : inPath;

    std::string text;
    int readError = 0;
    if (!ReadWhole(inPath, text, readError)) {
        PrintError(tool, inName, Error::System(ErrorCode::ReadInput, readError));
        return kExitFailure;
    }
    // A definition's declaration is found as a compiler finds it: beside
    // the definition (in the current folder for standard input).
    const std::filesystem::path folder =
        inPath == "-" ? std::filesystem::path(".") : std::filesystem::u8path(inPath).parent_path();
    // A bare file name has an empty parent path, and the included name is then used as it is.
    // Otherwise it is joined to the folder: for out/pic.h, an include of decl.h reads out/decl.h.
    // The reason is filled in only on failure, for the parser to use.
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
        std::fprintf(stderr, "%s: %s: not a bmp332 header: %s\n", tool.name, inName.c_str(), why.c_str());
        return kExitFailure;
    }
    const std::vector<std::uint8_t> bmp = PreviewBmp(image);
    OutputFile out;
    // The steps run from left to right and stop at the first that fails, so Commit is reached only
    // after the whole BMP was written.
    if (!out.Open(outPath) || !out.Write(reinterpret_cast<const char*>(bmp.data()), bmp.size()) || !out.Commit()) {
        PrintError(tool, out.WritesStandardOutput() ? "standard output" : outPath, out.error());
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunWithArguments(argc, argv, RunPreview);
}
