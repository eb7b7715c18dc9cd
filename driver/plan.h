// One conversion as the command line asks for it, resolved once before any
// file is read or written: the input, every output target with its include
// name, the header's kind and every option checked. Nothing after the plan
// asks again what a path is.
#ifndef BMP332_DRIVER_PLAN_H
#define BMP332_DRIVER_PLAN_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "cli.h"
#include "platform/output_file.h"

struct Plan {
    std::string inPath;  // "-" reads standard input
    std::string inName;  // the input in messages
    // The header, or the definition when there is a declaration.
    OutputTarget header;
    std::optional<OutputTarget> declaration;
    std::string arrayName;
    // The header's kind (the plain header, or the definition with the
    // declaration's include name and its form) and its options.
    HeaderOptions options;
    // Every pixel is composited over this colour (red, green, blue).
    std::optional<std::array<std::uint8_t, 3>> background;
    bool quiet = false;
    // <outheader> receives the array's bytes alone, no text.
    bool raw = false;
    // What is wrong with a picture that still converts fails the run.
    bool strict = false;
    // Said before the input is read.
    std::vector<std::string> warnings;

    // The report line goes to standard error when the header goes to
    // standard output, so that standard output holds the header alone.
    std::FILE* ReportStream() const { return header.standardOutput ? stderr : stdout; }
};

// Why a command line asks for what cannot be done: the line to say, and the
// run's outcome.
struct Refusal {
    std::string text;
    Outcome outcome = Outcome::Usage;
    bool withUsage = false;  // the usage line follows
};

// The plan of a command line whose shape StartTool() accepted, or why it is
// refused; the plan's warnings are said either way.
std::optional<Refusal> MakePlan(const CommandLine& line, Plan& plan);

#endif
