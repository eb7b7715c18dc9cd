// Reads at an offset on POSIX systems: pread, which leaves the file's
// position alone, so threads read side by side.
#include "input_file.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>

std::size_t InputFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n, int& error)
{
    error = 0;
    if (file_ == nullptr)
        return 0;
    const int fd = fileno(file_);
    std::size_t got = 0;
    while (got < n) {
        const std::uint64_t at = offset + got;
        if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return got;  // past what the system can address: the end
        // A call reads at most SSIZE_MAX bytes.
        const std::size_t step = n - got < static_cast<std::size_t>(SSIZE_MAX) ? n - got : SSIZE_MAX;
        const ssize_t r = pread(fd, static_cast<char*>(dst) + got, step, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            error = errno != 0 ? errno : -1;
            return got;
        }
        if (r == 0)
            return got;  // the end
        got += static_cast<std::size_t>(r);
    }
    return got;
}
