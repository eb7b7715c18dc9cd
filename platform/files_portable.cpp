// Files and arguments where paths are bytes (POSIX systems, and the
// standard C++ library alone).
#include "arguments.h"
#include "files.h"

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i] != nullptr ? argv[i] : "");
    return arguments;
}
