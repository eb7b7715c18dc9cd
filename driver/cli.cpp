/*
 * Takes a command line from its raw arguments to an exit status. RunTool() lets StartTool() parse
 * it and answer what needs no work, passes an accepted line to `work`, and maps the resulting
 * Outcome to a number. Problems are told on standard error; help and version text go to standard
 * output, which is flushed and checked before the run counts as a success.
 */
#include "cli.h"

#include "platform/std_streams.h"
#include "version.h"

#ifndef BMP332_VERSION
#define BMP332_VERSION "unknown"
#endif

int ExitStatus(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Success:
        return 0;
    case Outcome::Failure:
        return 1;
    case Outcome::Usage:
        return 2;
    }
    // Reached only by a value outside the enumerators, which counts as a failure.
    return 1;
}

void PrintUsage(const Tool& tool, std::FILE* stream)
{
    std::fprintf(stream, "Usage: %s %s\n", tool.program, tool.arguments);
}

void PrintError(const Tool& tool, const std::string& subject, const Error& error)
{
    PrintProblem(tool, subject, Describe(error));
}

void PrintProblem(const Tool& tool, const std::string& subject, const std::string& text)
{
    std::fprintf(stderr, "%s: %s: %s\n", tool.name, subject.c_str(), text.c_str());
}

Outcome Refuse(const Tool& tool, const std::string& text, bool withUsage)
{
    std::fprintf(stderr, "%s: %s\n", tool.name, text.c_str());
    if (withUsage)
        PrintUsage(tool, stderr);
    return Outcome::Usage;
}

void PrintWarning(const Tool& tool, const std::string& text)
{
    std::fprintf(stderr, "%s: warning: %s\n", tool.name, text.c_str());
}

Outcome FinishStandardOutput(const Tool& tool, Outcome outcome)
{
    // Standard output may be buffered, so a failed write can first show at the flush; the outcome
    // is settled only after it.
    int error = 0;
    if (FlushedThrough(stdout, error))
        return outcome;
    PrintError(tool, "standard output", Error::System(ErrorCode::WriteOutput, error));
    return Outcome::Failure;
}

bool StartTool(const ToolSpec& spec, int argc, char** argv, Tool& tool, CommandLine& line, Outcome& outcome)
{
    PrepareStandardStreams();
    tool = Tool {spec.name, (argc > 0 && argv[0] != nullptr) ? argv[0] : spec.name, spec.arguments};
    line = ParseCommandLine(argc, argv, *spec.options);
    // Help and version are looked up before line.problem, so either is answered even when the
    // parse also recorded a problem.
    if (line.Has(spec.helpId)) {
        PrintUsage(tool, stdout);
        std::printf("   or: %s [options] %s\n\n%s\n\n%s\n%s", tool.program, tool.arguments, spec.summary,
                    HelpRows(spec.argumentHelp, *spec.options).c_str(), spec.footer);
        outcome = FinishStandardOutput(tool, Outcome::Success);
        return false;
    }
    if (line.Has(spec.versionId)) {
        // The version alone first: build tools that take the first number of
        // the output (Meson's find_program(version:)) would otherwise read
        // the 332 of the name; tools that read the first line's last word
        // read it too.
        std::printf("%s\n%s %s\n%s", BMP332_VERSION, tool.name, BMP332_VERSION, kLicenceLines);
        outcome = FinishStandardOutput(tool, Outcome::Success);
        return false;
    }
    if (!line.problem.empty()) {
        outcome = Refuse(tool, line.problem, true);
        return false;
    }
    // The outcome is Usage whether or not the flush works, so the value FinishStandardOutput()
    // returns is dropped; the call still matters for its error line.
    if (line.positional.size() < spec.argumentCount) {
        PrintUsage(tool, stdout);
        FinishStandardOutput(tool, Outcome::Usage);
        outcome = Outcome::Usage;
        return false;
    }
    return true;
}

int RunTool(const ToolSpec& spec, int argc, char** argv, Outcome (*work)(const Tool&, const CommandLine&))
{
    Tool tool {};
    CommandLine line;
    Outcome outcome = Outcome::Success;
    // On false StartTool() has already set the outcome, so `work` is skipped and that outcome
    // becomes the status.
    if (StartTool(spec, argc, argv, tool, line, outcome))
        outcome = work(tool, line);
    return ExitStatus(outcome);
}
