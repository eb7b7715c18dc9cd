/*
 * Notes at start-up whether standard output was closed, so that a later flush of it reports
 * failure even where a /dev/null in its place takes the bytes.
 */
#include "std_streams.h"

#include <cerrno>

namespace {

bool gOutputClosed = false;

}  // namespace

void PrepareStandardStreams()
{
    gOutputClosed = PrepareSystemStreams();
}

bool StandardOutputWasClosed()
{
    return gOutputClosed;
}

bool FlushedThrough(std::FILE* stream, int& error)
{
    // Cleared so that an old errno is not reported.
    errno = 0;
    const bool failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
    if (stream == stdout && gOutputClosed) {
        error = EBADF;
        return false;
    }
    error = errno;
    return !failed;
}
