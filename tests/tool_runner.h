// Runs the built bmp332 program and captures what it did.
#ifndef BMP332_TESTS_TOOL_RUNNER_H
#define BMP332_TESTS_TOOL_RUNNER_H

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
