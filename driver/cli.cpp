#include "cli.h"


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

void PrintError(const Tool& tool, const std::string& subject, const Error& error)
{
    std::fprintf(stderr, "%s: %s: %s\n", tool.name, subject.c_str(), Describe(error).c_str());
}

int FinishStandardOutput(const Tool& tool, int status)
{
    int error = 0;
    if (FlushedThrough(stdout, error))
        return status;
    PrintError(tool, "standard output", Error::System(ErrorCode::WriteOutput, error));
    return kExitFailure;
}
