// What the two programs' command lines share: the exit statuses, the usage
// line, the version text, and the end of a run that printed to standard
// output.
#ifndef BMP332_DRIVER_CLI_H
#define BMP332_DRIVER_CLI_H

#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/std_streams.h"

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the work failed
constexpr int kExitUsage = 2;    // wrong arguments

struct Tool {
    const char* name;       // in messages and the version line: "bmp332"
    const char* program;    // in the usage line: argv[0], or the name without one
    const char* arguments;  // after the program in the usage line
};

// The tool as this run names it.
Tool MakeTool(const char* name, const char* arguments, int argc, char** argv);

// "Usage: PROGRAM ARGUMENTS".
void PrintUsage(const Tool& tool, std::FILE* stream);
// The name, the version and the licence lines, on standard output.
void PrintVersion(const Tool& tool);

// "NAME: SUBJECT: WHAT", the one form of an error line, on standard error.
void PrintError(const Tool& tool, const std::string& subject, const Error& error);

// Ends a run that printed to standard output: `status` if what it printed
// reached it, else kExitFailure after one error line.
int FinishStandardOutput(const Tool& tool, int status);

#endif
