// The program's arguments, which it holds as UTF-8 text on every system,
// and the entry that hands them to the program's run.
#ifndef BMP332_PLATFORM_ARGUMENTS_H
#define BMP332_PLATFORM_ARGUMENTS_H

#include <string>
#include <vector>

// The program's arguments as UTF-8 text: on Windows from the UTF-16
// command line, since argv holds them in the ANSI code page, which cannot
// hold every name; elsewhere argv as given.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Runs `run` with the arguments of CommandLineArguments(), as argc and argv.
int RunWithArguments(int argc, char** argv, int (*run)(int, char**));

#endif
