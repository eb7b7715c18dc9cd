// What every back end of OutputFile shares: the target, writing, sealing,
// placing, and standard output.
#include "output_file.h"

#include "std_streams.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool NamesStandardOutput(const std::string& path)
{
    // The fixed spellings are compared first, so the back end is asked about the file only when
    // none matches.
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1" ||
           IsTheFileOfStandardOutput(path);
}

void OutputFile::CloseStream()
{
    if (file_ != nullptr) {
        // Standard output belongs to the process, so its stream is only let go of.
        if (delivery_ != Delivery::StandardOutput)
            std::fclose(file_);
        file_ = nullptr;
    }
}

bool OutputFile::NamedTemporaryForced()
{
    const char* value = std::getenv("BMP332_NAMED_TEMPORARY");
    // Unset, empty and "0" all count as no.
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

OutputFile::~OutputFile()
{
    // The folder is closed last, since the temporary file's name is taken in it.
    Abandon();
    CloseFolder();
}

bool OutputFile::Fail(ErrorCode code, int sysError)
{
    // Only the first error is kept, so a later failure cannot hide the cause. The result is always
    // false, which lets callers return Fail(...) directly.
    if (error_.code == ErrorCode::None) {
        error_.code = code;
        error_.sysError = sysError;
    }
    Abandon();
    return false;
}

OutputTarget OutputTarget::Of(const std::string& path)
{
    return OutputTarget {path, NamesStandardOutput(path)};
}

bool OutputFile::Open(const OutputTarget& target)
{
    return target.standardOutput ? OpenStandardOutput() : OpenPath(target.path);
}

bool OutputFile::OpenStandardOutput()
{
    target_ = "-";
    delivery_ = Delivery::StandardOutput;
    if (StandardOutputWasClosed())
        return Fail(ErrorCode::WriteOutput, EBADF);
    file_ = stdout;
    return true;
}

bool OutputFile::OpenDirectly()
{
    errno = 0;
    file_ = std::fopen(target_.c_str(), "wb");
    if (file_ == nullptr)
        return Fail(ErrorCode::CreateOutput, errno);
    delivery_ = Delivery::Direct;
    return true;
}

bool OutputFile::Write(const char* data, std::size_t size)
{
    // Without an open file, the call fails but records no error.
    if (file_ == nullptr)
        return false;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size)
        return Fail(ErrorCode::WriteOutput, errno);
    return true;
}

bool OutputFile::Seal()
{
    if (file_ == nullptr)
        return false;
    errno = 0;
    // fflush reports bytes that were still buffered; ferror also catches a write that failed
    // earlier. EIO stands in where errno was not set.
    if (std::fflush(file_) != 0 || std::ferror(file_))
        return Fail(ErrorCode::WriteOutput, errno != 0 ? errno : EIO);
    if (delivery_ == Delivery::StandardOutput) {
        file_ = nullptr;  // the process's own stream stays open
        sealed_ = true;
        return true;
    }
    if (!SealFile())
        return false;
    sealed_ = true;
    return true;
}

bool OutputFile::Place()
{
    if (!sealed_)
        return false;
    // Cleared before placing, so a second Place without a new Seal returns false, even if this one
    // fails.
    sealed_ = false;
    // These bytes went out as they were written or flushed, so nothing is left to move.
    if (delivery_ == Delivery::StandardOutput || delivery_ == Delivery::Direct)
        return true;
    return PlaceFile();
}

bool OutputFile::CloseWritten()
{
    std::FILE* file = file_;
    // fclose ends the stream even when it reports an error, so the pointer is cleared first and
    // the Abandon inside Fail cannot close it again.
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        return Fail(ErrorCode::WriteOutput, errno != 0 ? errno : EIO);
    return true;
}
