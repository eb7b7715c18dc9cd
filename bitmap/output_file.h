// An output file that appears complete or not at all. A regular file (or a
// path that does not exist yet) is written to a temporary file in the same
// directory, created exclusively, and renamed over the target only after
// every write, the flush and the close succeeded; on any failure the
// temporary file is removed and the target is left as it was. An existing
// non-regular file (a terminal, a pipe, /dev/null) is written directly.
#ifndef BMP332_BITMAP_OUTPUT_FILE_H
#define BMP332_BITMAP_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "errors.h"

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons an uncommitted file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path);
    // Writes to the process's standard output, through the descriptor it
    // was given: a file opened for appending is appended to, never
    // truncated or replaced.
    bool OpenStandardOutput();
    bool Write(const char* data, std::size_t size);
    // Flushes, closes and puts the file in place.
    bool Commit();

    const Error& error() const { return error_; }

private:
    bool Fail(ErrorCode code, int sysError);
    void Abandon();

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;  // empty when writing the target directly
    bool standardOutput_ = false;
    Error error_;
};

// "-", and the names of the process's own standard output (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1), all of which mean standard output.
bool NamesStandardOutput(const std::string& path);

#endif
