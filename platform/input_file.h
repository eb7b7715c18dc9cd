// The input file: a file opened by its UTF-8 path, or standard input, read
// in blocks and positioned by absolute offsets. The reader's byte cursor
// (bitmap/byte_reader.h) reads through it; nothing above this layer touches
// the C library's streams for input. Reads at an offset (ReadAt) come from
// one back end per system: POSIX (pread), Windows (ReadFile at an offset),
// and the standard library alone (a seek and a read, one thread at a time).
#ifndef BMP332_PLATFORM_INPUT_FILE_H
#define BMP332_PLATFORM_INPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Whether the file at `path` holds exactly `bytes` (false when it cannot be
// read).
bool FileHolds(const std::string& path, const std::string& bytes);

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file at `path` for reading; false with the errno in
    // OpenError() when it cannot be.
    bool Open(const std::string& path);
    // Reads the process's standard input, which stays open.
    void OpenStandardInput();
    // Reads a stream the caller opened and keeps (tests, tools).
    void Adopt(std::FILE* file);

    // Whether the file cannot be positioned: a pipe, a terminal, or a file
    // not read from its start (standard input inherited part way).
    bool IsStream() const { return stream_; }
    // Up to n bytes into dst; fewer at the end of the file or after a read
    // error (ReadError() then tells it).
    std::size_t Read(void* dst, std::size_t n);
    // Moves to an absolute offset from the start; false when the system
    // cannot get there (the file then supplies nothing until the next
    // successful seek).
    bool Seek(std::uint64_t offset);
    // Up to n bytes from `offset` into dst, fewer at the end of the file or
    // after a read error, whose errno `error` then holds (-1 if the system
    // gave none; else 0). Several threads may read at once. Where the
    // position moves with it (Windows, the standard library), Read must
    // follow a Seek afterwards.
    std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n, int& error);

    int OpenError() const { return openError_; }
    // errno of a failed read (-1 if the library gave none); 0 if no read
    // failed. Reaching the end is not a failure.
    int ReadError() const { return readError_; }

private:
    void Start(std::FILE* file, bool owned);

    std::FILE* file_ = nullptr;
    bool owned_ = false;
    bool stream_ = false;
    int openError_ = 0;
    int readError_ = 0;
};

#endif
