// Reads at an offset with the standard library alone (systems that are
// neither POSIX nor Windows, and the page's files in memory): a seek and a
// read of the one stream, one thread at a time.
#include "input_file.h"

#include <mutex>

std::size_t InputFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n, int& error)
{
    static std::mutex reading;
    const std::lock_guard<std::mutex> lock(reading);
    error = 0;
    const int before = readError_;
    readError_ = 0;
    std::size_t got = 0;
    if (Seek(offset))
        got = Read(dst, n);
    error = readError_;
    readError_ = before;
    return got;
}
