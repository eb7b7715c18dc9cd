#include "convert.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bitmap/bitmap.h"
#include "store_memory.h"

#ifndef BMP332_VERSION
#define BMP332_VERSION "unknown"
#endif

namespace {

// The prologue holds the height and width in byte elements.
constexpr std::uint32_t kPrologueLimit = 255;

void PrintUsage(const char* program)
{
    std::printf("Usage: %s <infile> <outheader> <arrayname>\n", program);
    std::fflush(stdout);
}

void PrintError(const std::string& path, const Error& error)
{
    std::fprintf(stderr, "bmp332: %s: %s\n", path.c_str(), Describe(error).c_str());
}

}  // namespace

int RunConverter(int argc, char** argv)
{
    const char* program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "bmp332";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(program);
        return kExitSuccess;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("bmp332 %s\n", BMP332_VERSION);
        std::fflush(stdout);
        return kExitSuccess;
    }
    if (argc < 4) {
        PrintUsage(program);
        return kExitUsage;
    }
    const std::string inPath = argv[1];
    const std::string outPath = argv[2];
    const std::string arrayName = argv[3];

    CBitmap image(inPath, LargePageStoreAllocator());
    if (image.error) {
        PrintError(inPath, image.error);
        return kExitFailure;
    }

    std::printf("Read bm %s width %u height %u bm %u\n", inPath.c_str(),
                static_cast<unsigned>(image.Width()), static_cast<unsigned>(image.Height()),
                static_cast<unsigned>(image.biBitCount()));
    std::fflush(stdout);

    if (image.Width() > kPrologueLimit || image.Height() > kPrologueLimit) {
        std::fprintf(stderr,
                     "bmp332: warning: %s: width %u and height %u do not both fit the prologue's "
                     "byte elements (at most 255); C compilers warn and C++ compilers reject the "
                     "narrowing\n",
                     inPath.c_str(), static_cast<unsigned>(image.Width()),
                     static_cast<unsigned>(image.Height()));
    }

    if (!image.WriteHeader(outPath, arrayName)) {
        PrintError(outPath, image.error);
        return kExitFailure;
    }
    return kExitSuccess;
}
