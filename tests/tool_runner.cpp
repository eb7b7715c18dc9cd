/*
 * Runs programs through the shell with their output sent to files in a scratch directory, then
 * reads those files back. RunProgram does this work; the other functions build argument lists for
 * it and interpret its result.
 */
#include "tool_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bmp_builder.h"

namespace {

// Single-quotes a word for the shell. A quote inside closes the string, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'.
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

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
{
    TempDir capture;
    // exec puts the program in the shell's place, so a fatal signal shows up in WIFSIGNALED
    // instead of as a shell exit status of 128 plus its number.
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

std::string FindProgram(const std::string& name)
{
    // The name is passed as $0, so the shell doesn't parse it as code. A builtin prints a bare
    // name without a leading slash and counts as not found.
    const RunResult which = RunProgram("/bin/sh", {"-c", "command -v \"$0\"", name}, "/");
    if (which.status != 0 || which.out.empty() || which.out[0] != '/')
        return {};
    return which.out.substr(0, which.out.find('\n'));
}

RunResult RunAsNobody(const std::vector<std::string>& command, const std::string& dir)
{
    std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    args.insert(args.end(), command.begin(), command.end());
    return RunProgram("/usr/bin/setpriv", args, dir);
}

bool NobodyCanRun(const std::string& program, const std::string& dir, std::string& why)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        why = "needs root and setpriv, to run the program as nobody";
        return false;
    }
    const RunResult r = RunAsNobody({program, "--version"}, dir);
    if (r.status == 0 && r.out.find("\nbmp332 ") != std::string::npos)
        return true;
    why = r.err.empty() ? "status " + std::to_string(r.status) : r.err;
    return false;
}

Converted RunConversion(const std::string& program, const std::string& dir, const std::string& in,
                        const std::vector<std::string>& options)
{
    std::vector<std::string> args = options;
    args.insert(args.end(), {in, "out.h", "img"});
    Converted c;
    c.run = RunProgram(program, args, dir);
    const std::string out = dir + "/out.h";
    std::ifstream file(out, std::ios::binary);
    c.header.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    file.close();
    // Otherwise a later run in the same directory that wrote nothing would appear to have produced
    // this header.
    std::remove(out.c_str());
    return c;
}
