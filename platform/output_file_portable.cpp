// OutputFile with the standard C++ library alone, for systems that are
// neither POSIX nor Windows: a named temporary file beside the target,
// created exclusively, and std::filesystem::rename over the target.
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "paths.h"
#include "temporary_name.h"

namespace fs = std::filesystem;

void OutputFile::Abandon()
{
    CloseStream();
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
        temp_.clear();
    }
}

bool IsTheFileOfStandardOutput(const std::string&)
{
    return false;  // no portable way to ask what a descriptor holds
}

bool OutputFile::OpenPath(const std::string& path)
{
    if (path.empty())
        return Fail(ErrorCode::CreateOutput, ENOENT);
    std::error_code ec;
    // A link is followed to a file that exists; a dangling one is refused,
    // since a plain create through it is not something the library can do
    // as the system would.
    std::string followed;
    if (!FollowLinks(path, followed))
        return Fail(ErrorCode::CreateOutput, errno);
    const fs::path target = fs::u8path(followed);
    if (followed != path && !fs::exists(target, ec))
        return Fail(ErrorCode::CreateOutput, ENOENT);
    target_ = target.u8string();
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return OpenDirectly();
    }
    // A file its owner may not write is not replaced, as a shell's ">"
    // would not write it.
    if (fs::exists(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
        return Fail(ErrorCode::CreateOutput, EACCES);
    const fs::path folder = target.parent_path();
    int error = 0;
    temp_ = CreateTemporary(
        folder.empty() ? std::string() : (folder / "").string(),
        [this](const std::string& name, int& why) {
            errno = 0;
            file_ = std::fopen(name.c_str(), "wbx");
            if (file_ != nullptr) {
                // The header writer hands whole blocks: a stream buffer would only
                // copy them, and split each in two writes.
                std::setvbuf(file_, nullptr, _IONBF, 0);
                return TryOutcome::Made;
            }
            why = errno;
            return why == EEXIST ? TryOutcome::NameTaken : TryOutcome::Failed;
        },
        error);
    if (temp_.empty())
        return Fail(ErrorCode::CreateOutput, error);
    delivery_ = Delivery::NamedTemporary;
    if (fs::exists(status)) {
        replacing_ = true;
        mode_ = static_cast<unsigned>(status.permissions()) & 0777;
    }
    return true;
}

bool OutputFile::SealFile()
{
    return CloseWritten();
}

bool OutputFile::PlaceFile()
{
    std::error_code ec;
    if (replacing_)
        fs::permissions(temp_, static_cast<fs::perms>(mode_), ec);
    // std::filesystem::rename replaces an existing file, in one step where
    // the system can (POSIX rename, MoveFileExW), so that the target is
    // never missing.
    fs::rename(temp_, target_, ec);
    if (ec)
        return Fail(ErrorCode::WriteOutput, ec.default_error_condition().value());
    temp_.clear();
    return true;
}

void OutputFile::CloseFolder() { }

std::unique_ptr<OutputFile::PlacingLock> OutputFile::LockForPlacing() const
{
    return nullptr;  // no lock here: two runs at once may still mix
}

OutputFile::PlacingLock::~PlacingLock() = default;
