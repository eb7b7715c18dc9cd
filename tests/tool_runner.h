// Runs the built bmp332 program and captures what it did.
#ifndef BMP332_TESTS_TOOL_RUNNER_H
#define BMP332_TESTS_TOOL_RUNNER_H

#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.h"

struct RunResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    bool signaled = false;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `program args...` with the working directory `dir` and no input.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir);

// A conversion `program options... in out.h img` in `dir`: what the run
// did and the header it wrote (empty when none), which is then removed.
struct Converted {
    RunResult run;
    std::string header;
};
Converted RunConversion(const std::string& program, const std::string& dir, const std::string& in,
                        const std::vector<std::string>& options);

// Runs `command...` in `dir` as user nobody (uid and gid 65534, no other
// groups), through setpriv; only root can.
RunResult RunAsNobody(const std::vector<std::string>& command, const std::string& dir);

// Whether the tests can run `program` as user nobody from `dir`: they run
// as root, setpriv is there, and the program prints its version as nobody
// there. When not, `why` says what is missing or what happened; tests that
// need a second user skip with it, and then fail on anything the program
// itself does wrong.
bool NobodyCanRun(const std::string& program, const std::string& dir, std::string& why);

// The path of a program on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

#endif
