// OutputFile without a file system (the browser page): the bytes are
// written to memory (open_memstream) and become the memory file of the
// target's path when placed (memory_files.h), so that a failed run leaves
// the files as they were.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // open_memstream
#endif
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "memory_files.h"

void OutputFile::Abandon()
{
    CloseStream();
    std::free(held_);
    held_ = nullptr;
    heldSize_ = 0;
}

bool IsTheFileOfStandardOutput(const std::string&)
{
    return false;  // standard output is never a memory file
}

bool OutputFile::OpenPath(const std::string& path)
{
    if (path.empty())
        return Fail(ErrorCode::CreateOutput, ENOENT);
    target_ = path;
    errno = 0;
    file_ = open_memstream(&held_, &heldSize_);
    if (file_ == nullptr)
        return Fail(ErrorCode::CreateOutput, errno != 0 ? errno : ENOMEM);
    delivery_ = Delivery::Held;
    return true;
}

bool OutputFile::SealFile()
{
    return CloseWritten();  // the bytes are final once the stream is closed
}

bool OutputFile::PlaceFile()
{
    PutMemoryFile(target_, std::string(held_ != nullptr ? held_ : "", heldSize_));
    std::free(held_);
    held_ = nullptr;
    heldSize_ = 0;
    return true;
}

void OutputFile::CloseFolder() { }

std::unique_ptr<OutputFile::PlacingLock> OutputFile::LockForPlacing() const
{
    return nullptr;  // one run at a time
}

OutputFile::PlacingLock::~PlacingLock() = default;
