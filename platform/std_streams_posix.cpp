// The standard streams on POSIX systems.
#include "std_streams.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// True when descriptor fd was closed and now holds /dev/null.
bool FillIfClosed(int fd)
{
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return false;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
        // A lower descriptor was closed too and took this one: move it.
        dup2(opened, fd);
        close(opened);
    }
    return true;
}

}  // namespace

bool PrepareSystemStreams()
{
    FillIfClosed(0);
    const bool outputClosed = FillIfClosed(1);
    FillIfClosed(2);
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return outputClosed;
}

bool IsTheFileOfStandardInput(const std::string& path)
{
    struct stat in {
    }, named {};
    return !path.empty() && fstat(0, &in) == 0 && stat(path.c_str(), &named) == 0 && in.st_dev == named.st_dev &&
           in.st_ino == named.st_ino;
}
