#include "cli.h"

#include <cerrno>
#include <cstring>

#include "version.h"

#ifndef BMP332_VERSION
#define BMP332_VERSION "unknown"
#endif

Tool MakeTool(const char* name, const char* arguments, int argc, char** argv)
{
    return Tool{name, (argc > 0 && argv[0] != nullptr) ? argv[0] : name, arguments};
}

void PrintUsage(const Tool& tool, std::FILE* stream)
{
    std::fprintf(stream, "Usage: %s %s\n", tool.program, tool.arguments);
}

void PrintVersion(const Tool& tool)
{
    std::printf("%s %s\n%s", tool.name, BMP332_VERSION, kLicenceLines);
}

int FinishStandardOutput(const Tool& tool, int status)
{
    int error = 0;
    if (FlushedThrough(stdout, error))
        return status;
    std::fprintf(stderr, "%s: standard output: cannot write output: %s\n", tool.name,
                 error != 0 ? std::strerror(error) : "write error");
    return kExitFailure;
}
