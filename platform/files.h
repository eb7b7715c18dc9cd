// Opening files by the paths the user gave, which the program holds as
// UTF-8 text on every system.
#ifndef BMP332_PLATFORM_FILES_H
#define BMP332_PLATFORM_FILES_H

#include <cstdio>
#include <string>
#include <vector>

// fopen() for a UTF-8 path: on Windows through the path's UTF-16 form, so
// that names beyond ASCII open; elsewhere the bytes as given.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The program's arguments as UTF-8 text: on Windows from the UTF-16
// command line, since argv holds them in the ANSI code page, which cannot
// hold every name; elsewhere argv as given.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Runs `run` with the arguments of CommandLineArguments(), as argc and argv.
int RunWithArguments(int argc, char** argv, int (*run)(int, char**));

#endif
