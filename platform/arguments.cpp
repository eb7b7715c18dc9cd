// What every system shares of the arguments.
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
