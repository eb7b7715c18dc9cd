// What every system shares of the arguments, and argv as it stands where
// arguments are bytes (every system but Windows).
#include "arguments.h"

int RunWithArguments(int argc, char** argv, int (*run)(int, char**))
{
    std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    return run(static_cast<int>(arguments.size()), pointers.data());
}

#ifndef _WIN32
std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i] != nullptr ? argv[i] : "");
    return arguments;
}
#endif
