/*
 * Reads input through an unbuffered C stream. Open, OpenStandardInput and Adopt all pass through
 * Start, which records whether the stream is this object's to close and whether it can be
 * positioned. Read and Seek then share the stream's one position, and the first keeps its error
 * apart from the error of opening.
 */
#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "files.h"

InputFile::~InputFile()
{
    if (file_ != nullptr && owned_)
        std::fclose(file_);
}

void InputFile::Start(std::FILE* file, bool owned)
{
    file_ = file;
    owned_ = owned;
    // The reader above keeps the only buffer.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // A pipe fails the seek by 0; a file inherited part way passes it but tells a nonzero
    // position.
    stream_ = std::fseek(file_, 0, SEEK_CUR) != 0 || std::ftell(file_) != 0;
}

bool InputFile::Open(const std::string& path)
{
    errno = 0;
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) {
        // ENOENT stands in when the library set no errno, so a failed open never reports 0.
        openError_ = errno != 0 ? errno : ENOENT;
        return false;
    }
    Start(file, true);
    return true;
}

void InputFile::OpenStandardInput()
{
    Start(stdin, false);
}

void InputFile::Adopt(std::FILE* file)
{
    Start(file, false);
}

std::size_t InputFile::Read(void* dst, std::size_t n)
{
    if (file_ == nullptr)
        return 0;
    errno = 0;
    const std::size_t got = std::fread(dst, 1, n, file_);
    // A short count alone is just the end of the file; only the stream's error flag makes it a
    // failure.
    if (got < n && std::ferror(file_))
        readError_ = errno != 0 ? errno : -1;
    return got;
}

bool InputFile::Seek(std::uint64_t offset)
{
    if (file_ == nullptr)
        return false;
    // In steps that fit the library's long offsets, so that any 64-bit
    // offset is reachable where long is 32 bits wide.
    std::rewind(file_);
    std::uint64_t left = offset;
    while (left > 0) {
        // With a 32-bit long, offset 5000000000 takes steps of 2147483647, 2147483647 and
        // 705032706.
        const long step = static_cast<long>(std::min<std::uint64_t>(left, LONG_MAX));
        if (std::fseek(file_, step, SEEK_CUR) != 0)
            return false;
        left -= static_cast<std::uint64_t>(step);
    }
    return true;
}

bool FileHolds(const std::string& path, const std::string& bytes)
{
    InputFile file;
    if (!file.Open(path))
        return false;
    // One byte more than expected tells a longer file.
    std::string held(bytes.size() + 1, '\0');
    const std::size_t got = file.Read(&held[0], held.size());
    return file.ReadError() == 0 && got == bytes.size() && held.compare(0, got, bytes) == 0;
}
