// Runs the built bmp332 program and captures what it did.
#ifndef BMP332_TESTS_TOOL_RUNNER_H
#define BMP332_TESTS_TOOL_RUNNER_H

#include <string>
#include <vector>

#include "temp_dir.h"

struct RunResult {
    int status = -1;      // exit status, or -1 when it did not exit normally
    bool signaled = false;
    std::string out;      // standard output
    std::string err;      // standard error
};

// Runs `program args...` with the working directory `dir` and no input.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir);

// The path of a program on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

#endif
