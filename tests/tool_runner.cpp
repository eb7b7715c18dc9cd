#include "tool_runner.h"

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bmp_builder.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir)
{
    TempDir capture;
    std::string command = "cd " + Quote(dir) + " && exec " + Quote(program);
    for (const auto& a : args)
        command += " " + Quote(a);
    command += " </dev/null >" + Quote(capture / "out") + " 2>" + Quote(capture / "err");
    const int raw = std::system(command.c_str());
    RunResult result;
    if (raw != -1 && WIFEXITED(raw)) {
        result.status = WEXITSTATUS(raw);
    } else if (raw != -1 && WIFSIGNALED(raw)) {
        result.signaled = true;
    }
    result.out = ReadFile(capture / "out");
    result.err = ReadFile(capture / "err");
    return result;
}

TempDir::TempDir()
{
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path base = fs::temp_directory_path();
    for (;;) {
        fs::path candidate = base / ("bmp332-test-" + std::to_string(now) + "-" + std::to_string(counter++));
        if (fs::create_directory(candidate)) {
            path_ = candidate.string();
            break;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::List() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FindProgram(const std::string& name)
{
    const RunResult which = RunProgram("/bin/sh", {"-c", "command -v \"$0\"", name}, "/");
    if (which.status != 0 || which.out.empty() || which.out[0] != '/')
        return {};
    return which.out.substr(0, which.out.find('\n'));
}
