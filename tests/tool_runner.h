// Runs the built bmp332 program and captures what it did.
#ifndef BMP332_TESTS_TOOL_RUNNER_H
#define BMP332_TESTS_TOOL_RUNNER_H

#include <string>
#include <vector>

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

// A fresh, empty directory removed again when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> List() const;

private:
    std::string path_;
};

#endif
