// Files held in memory (memory_files.h), for a program that has no file
// system: a file opened for reading is a stream over its bytes, which can be
// positioned like a file's (fopencookie, glibc and musl).
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <sys/types.h>

#include "files.h"
#include "memory_files.h"

namespace {

struct Reading {
    std::shared_ptr<const std::string> bytes;  // kept while the file is open
    std::size_t at = 0;
};

ssize_t ReadBytes(void* cookie, char* buffer, std::size_t size)
{
    Reading& file = *static_cast<Reading*>(cookie);
    const std::size_t left = file.bytes->size() - file.at;
    const std::size_t n = size < left ? size : left;
    std::memcpy(buffer, file.bytes->data() + file.at, n);
    file.at += n;
    return static_cast<ssize_t>(n);
}

int SeekBytes(void* cookie, off64_t* offset, int whence)
{
    Reading& file = *static_cast<Reading*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(file.at)
                                              : static_cast<off64_t>(file.bytes->size());
    const off64_t to = base + *offset;
    if (to < 0) {
        errno = EINVAL;
        return -1;
    }
    // Past the end reads nothing, as a file's does.
    const std::size_t size = file.bytes->size();
    file.at = static_cast<std::size_t>(to) < size ? static_cast<std::size_t>(to) : size;
    *offset = to;
    return 0;
}

int CloseBytes(void* cookie)
{
    delete static_cast<Reading*>(cookie);
    return 0;
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    if (std::strchr(mode, 'r') == nullptr || std::strchr(mode, '+') != nullptr) {
        errno = EROFS;  // written files go through OutputFile
        return nullptr;
    }
    std::shared_ptr<const std::string> bytes = FindMemoryFile(path);
    if (bytes == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    Reading* file = new Reading {std::move(bytes), 0};
    cookie_io_functions_t functions {};
    functions.read = ReadBytes;
    functions.seek = SeekBytes;
    functions.close = CloseBytes;
    std::FILE* stream = fopencookie(file, mode, functions);
    if (stream == nullptr)
        delete file;
    return stream;
}
