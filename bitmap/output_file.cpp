#include "output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A name for the temporary file that is unlikely to be taken; creation is
// exclusive, so a name that is taken only costs another try.
std::string TemporaryName(const fs::path& target, unsigned attempt)
{
    static unsigned long long counter = 0;
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned long long tag = now * 0x9E3779B97F4A7C15ull + (++counter << 8) + attempt;
    char name[40];
    std::snprintf(name, sizeof name, ".bmp332-%016llx.tmp", tag);
    return (target.parent_path() / name).string();
}

}  // namespace

OutputFile::~OutputFile()
{
    Abandon();
}

bool OutputFile::Fail(ErrorCode code, int sysError)
{
    if (error_.code == ErrorCode::None) {
        error_.code = code;
        error_.sysError = sysError;
    }
    Abandon();
    return false;
}

bool NamesStandardOutput(const std::string& path)
{
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

void OutputFile::Abandon()
{
    if (file_ != nullptr) {
        if (!standardOutput_)
            std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
        temp_.clear();
    }
}

bool OutputFile::Open(const std::string& path)
{
    if (path.empty())
        return Fail(ErrorCode::CreateOutput, ENOENT);
    std::error_code ec;
    fs::path target = path;
    // Write through a link to the file it names, so that the link stays.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    target_ = target.string();

    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        errno = 0;
        file_ = std::fopen(target_.c_str(), "wb");
        if (file_ == nullptr)
            return Fail(ErrorCode::CreateOutput, errno);
        return true;
    }

    for (unsigned attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
        const std::string name = TemporaryName(target, attempt);
        errno = 0;
        file_ = std::fopen(name.c_str(), "wbx");
        if (file_ != nullptr) {
            temp_ = name;
        } else if (errno != EEXIST) {
            return Fail(ErrorCode::CreateOutput, errno);
        }
    }
    if (file_ == nullptr)
        return Fail(ErrorCode::CreateOutput, EEXIST);
    // A file that is replaced keeps its permissions; a new one gets those
    // of a plain create.
    if (fs::exists(status))
        fs::permissions(temp_, status.permissions(), ec);
    return true;
}

bool OutputFile::OpenStandardOutput()
{
    target_ = "-";
    standardOutput_ = true;
    file_ = stdout;
    return true;
}

bool OutputFile::Write(const char* data, std::size_t size)
{
    if (file_ == nullptr)
        return false;
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size)
        return Fail(ErrorCode::WriteOutput, errno);
    return true;
}

bool OutputFile::Commit()
{
    if (file_ == nullptr)
        return false;
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_))
        return Fail(ErrorCode::WriteOutput, errno);
    if (standardOutput_) {
        file_ = nullptr;  // the process's own stream stays open
        return true;
    }
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        return Fail(ErrorCode::WriteOutput, errno);
    if (!temp_.empty()) {
        std::error_code ec;
        fs::rename(temp_, target_, ec);
        if (ec)
            return Fail(ErrorCode::WriteOutput, ec.value());
        temp_.clear();
    }
    return true;
}
