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
#include "driver/version.h"
#include "preview.h"

#ifndef BMP332_VERSION
#define BMP332_VERSION "unknown"
#endif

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

// The whole of a file ("-": standard input); false with the system's
// reason in `why` when it cannot be read.
bool ReadWhole(const std::string& path, std::string& text, std::string& why)
{
    errno = 0;
    std::FILE* in = path == "-" ? stdin : OpenFile(path, "rb");
    if (in == nullptr) {
        why = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    text.clear();
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        text.append(block, n);
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    if (in != stdin)
        std::fclose(in);
    if (failed)
        why = std::strerror(error != 0 ? error : EIO);
    return !failed;
}

int Finish(int status, const StandardStreams& streams)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && !streams.outputClosed)
        return status;
    std::fprintf(stderr, "bmp332-preview: standard output: cannot write output: %s\n",
                 std::strerror(streams.outputClosed ? EBADF : errno));
    return 1;
}

int RunPreview(int argc, char** argv)
{
    const StandardStreams streams = PrepareStandardStreams();
    const char* program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "bmp332-preview";
    const CommandLine line =
        ParseCommandLine(argc, argv, {{"help", 'h', false, kHelp}, {"version", 0, false, kVersion}});
    if (line.Has(kHelp)) {
        std::printf("Usage: %s <header.h> <out.bmp>\n\n%s", program, kHelpText);
        return Finish(0, streams);
    }
    if (line.Has(kVersion)) {
        std::printf("bmp332-preview %s\n%s", BMP332_VERSION, kLicenceLines);
        return Finish(0, streams);
    }
    if (!line.problem.empty()) {
        std::fprintf(stderr, "bmp332-preview: %s\nUsage: %s <header.h> <out.bmp>\n", line.problem.c_str(), program);
        return 2;
    }
    if (line.positional.size() < 2) {
        std::printf("Usage: %s <header.h> <out.bmp>\n", program);
        Finish(2, streams);
        return 2;
    }
    const std::string& inPath = line.positional[0];
    const std::string& outPath = line.positional[1];
    const std::string inName = inPath == "-" ? "standard input" : inPath;

    std::string text, why;
    if (!ReadWhole(inPath, text, why)) {
        std::fprintf(stderr, "bmp332-preview: %s: cannot read input: %s\n", inName.c_str(), why.c_str());
        return 1;
    }
    // A definition's declaration is found as a compiler finds it: beside
    // the definition (in the current folder for standard input).
    const std::filesystem::path folder =
        inPath == "-" ? std::filesystem::path(".") : std::filesystem::u8path(inPath).parent_path();
    auto readInclude = [&folder](const std::string& name, std::string& included, std::string& reason) {
        const std::filesystem::path path = folder.empty() ? std::filesystem::u8path(name) : folder / std::filesystem::u8path(name);
        return ReadWhole(path.u8string(), included, reason);
    };
    Rgb332Image image;
    if (!ParseHeader(text, readInclude, image, why)) {
        std::fprintf(stderr, "bmp332-preview: %s: not a bmp332 header: %s\n", inName.c_str(), why.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bmp = PreviewBmp(image);
    OutputFile out;
    const bool toStandardOutput = NamesStandardOutput(outPath);
    if (toStandardOutput && streams.outputClosed) {
        std::fprintf(stderr, "bmp332-preview: standard output: cannot write output: %s\n", std::strerror(EBADF));
        return 1;
    }
    const bool opened = toStandardOutput ? out.OpenStandardOutput() : out.Open(outPath);
    if (!opened || !out.Write(reinterpret_cast<const char*>(bmp.data()), bmp.size()) || !out.Commit()) {
        std::fprintf(stderr, "bmp332-preview: %s: %s\n", toStandardOutput ? "standard output" : outPath.c_str(),
                     Describe(out.error()).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunWithArguments(argc, argv, RunPreview);
}
