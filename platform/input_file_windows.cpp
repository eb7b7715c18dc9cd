// Reads at an offset on Windows: ReadFile with the offset in an OVERLAPPED
// structure. On a handle opened for synchronous reads the system moves the
// file's position as well, so Read must follow a Seek afterwards.
#include "input_file.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

std::size_t InputFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n, int& error)
{
    error = 0;
    if (file_ == nullptr)
        return 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
    if (handle == INVALID_HANDLE_VALUE) {
        error = EBADF;
        return 0;
    }
    std::size_t got = 0;
    while (got < n) {
        const std::uint64_t at = offset + got;
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        // A call reads at most 4 GiB - 1 bytes; 1 GiB steps.
        const DWORD step = static_cast<DWORD>(n - got < (std::size_t {1} << 30) ? n - got : std::size_t {1} << 30);
        DWORD read = 0;
        if (!ReadFile(handle, static_cast<char*>(dst) + got, step, &read, &where)) {
            const DWORD code = GetLastError();
            if (code != ERROR_HANDLE_EOF)
                error = code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ? ENOMEM : EIO;
            return got;
        }
        if (read == 0)
            return got;  // the end
        got += read;
    }
    return got;
}
