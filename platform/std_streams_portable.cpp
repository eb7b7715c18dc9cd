// The standard streams with the standard C++ library alone: nothing can
// tell a closed descriptor there.
#include "std_streams.h"

#include <csignal>

bool PrepareSystemStreams()
{
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return false;
}

bool IsTheFileOfStandardInput(const std::string&)
{
    return false;  // no portable way to ask what a descriptor holds
}
