// Opening files by the paths the user gave, which the program holds as
// UTF-8 text on every system.
#ifndef BMP332_PLATFORM_FILES_H
#define BMP332_PLATFORM_FILES_H

#include <cstdio>
#include <string>

// fopen() for a UTF-8 path: on Windows through the path's UTF-16 form, so
// that names beyond ASCII open; elsewhere the bytes as given.
std::FILE* OpenFile(const std::string& path, const char* mode);

#endif
