// What the two programs' command lines share: the start-up (the option
// table's parse, --help, --version, a malformed command line, too few
// arguments), every message a run prints, and the one mapping of a run's
// outcome to its exit status.
#ifndef BMP332_DRIVER_CLI_H
#define BMP332_DRIVER_CLI_H

#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "platform/errors.h"

// How a run ended.
enum class Outcome {
    Success,  // the output was written (or --help, --version)
    Failure,  // the work failed
    Usage,  // wrong arguments
};

// The exit status of an outcome: 0, 1 and 2.
int ExitStatus(Outcome outcome);

// One program's command line.
struct ToolSpec {
    const char* name;  // in messages and the version line: "bmp332"
    const char* arguments;  // after the program in the usage line
    std::size_t argumentCount;
    const char* summary;  // the help's first paragraph
    std::vector<ArgumentHelp> argumentHelp;
    const std::vector<OptionRule>* options;
    int helpId, versionId;  // the ids of --help and --version in the table
    const char* footer;  // the help's last paragraph
};

struct Tool {
    const char* name;  // "bmp332"
    const char* program;  // in the usage line: argv[0], or the name without one
    const char* arguments;
};

// Starts a run: sets up the standard streams, parses the command line by
// the tool's table and answers --help, --version, a malformed command line
// and too few arguments itself. True with `tool` and `line` when the run
// goes on; false with its outcome in `outcome` when it is over.
bool StartTool(const ToolSpec& spec, int argc, char** argv, Tool& tool, CommandLine& line, Outcome& outcome);
// A program's whole run: StartTool(), then `work` on the command line it
// accepted; the exit status of the outcome.
int RunTool(const ToolSpec& spec, int argc, char** argv, Outcome (*work)(const Tool&, const CommandLine&));

// "Usage: PROGRAM ARGUMENTS".
void PrintUsage(const Tool& tool, std::FILE* stream);
// "NAME: SUBJECT: WHAT", the one form of an error line, on standard error.
void PrintError(const Tool& tool, const std::string& subject, const Error& error);
// "NAME: SUBJECT: TEXT", on standard error, for what the error set does
// not name.
void PrintProblem(const Tool& tool, const std::string& subject, const std::string& text);
// A refused command line: "NAME: TEXT", and the usage line after it when
// asked. Returns Outcome::Usage.
Outcome Refuse(const Tool& tool, const std::string& text, bool withUsage = false);
// "NAME: warning: TEXT", on standard error.
void PrintWarning(const Tool& tool, const std::string& text);

// Ends a run that printed to standard output: `outcome` if what it printed
// reached it, else Outcome::Failure after one error line.
Outcome FinishStandardOutput(const Tool& tool, Outcome outcome);

#endif
