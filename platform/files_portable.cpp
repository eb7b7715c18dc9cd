// Files where paths are bytes (POSIX systems, and the standard C++
// library alone).
#include "files.h"

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}
