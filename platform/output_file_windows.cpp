// OutputFile on Windows: a temporary file beside the target, created
// exclusively, put in place with MoveFileExW, which replaces the target in
// one step, so that at every moment the target is the old file or the new
// one. Paths are UTF-16 on the way to the system. A read-only target is
// refused, as the command shell's ">" refuses it. The temporary file is on
// the cleanup list (cleanup.h), so that Ctrl+C and a closed console window
// remove it before the process ends; it is opened so that it may be
// deleted while it is open.
#include "output_file.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cleanup.h"
#include "temporary_name.h"
#include "windows_text.h"

namespace {

// The folder part of a path, with its separator ("" for none).
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A stream on a handle open for writing; null (the handle closed) on
// failure.
std::FILE* StreamOf(HANDLE handle)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
        return nullptr;
    }
    // The header writer hands whole blocks: a stream buffer would only
    // copy them, and split each in two writes.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

}  // namespace

void OutputFile::Abandon()
{
    CloseStream();
    if (!temp_.empty()) {
        std::wstring wide;
        if (Utf16(temp_, wide))
            DeleteFileW(wide.c_str());
        temp_.clear();
        DisarmCleanup(cleanupSlot_);
        cleanupSlot_ = -1;
    }
}

bool IsTheFileOfStandardOutput(const std::string&)
{
    return false;  // no portable way to ask what a descriptor holds
}

bool OutputFile::OpenPath(const std::string& path)
{
    std::wstring wide;
    if (path.empty())
        return Fail(ErrorCode::CreateOutput, ENOENT);
    if (!Utf16(path, wide))
        return Fail(ErrorCode::CreateOutput, EINVAL);
    target_ = path;

    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return Fail(ErrorCode::CreateOutput, EISDIR);
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return Fail(ErrorCode::CreateOutput, EACCES);
    }
    // A file there is replaced, even one that another program holds open
    // (the check before it is replaced tells whether it can be).
    if (attributes != INVALID_FILE_ATTRIBUTES)
        replacing_ = true;
    // An existing device or pipe (NUL, CON, \\.\pipe\...) is written
    // directly.
    HANDLE existing = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        if (GetFileType(existing) != FILE_TYPE_DISK) {
            file_ = StreamOf(existing);
            if (file_ == nullptr)
                return Fail(ErrorCode::CreateOutput, EIO);
            delivery_ = Delivery::Direct;
            return true;
        }
        CloseHandle(existing);
    }

    const std::string folder = FolderOf(path);
    HANDLE handle = INVALID_HANDLE_VALUE;
    int error = 0;
    int slot = -1;
    temp_ = CreateTemporary(
        folder,
        [&handle, &slot](const std::string& name, int& why) {
            std::wstring wideName;
            if (!Utf16(name, wideName) || (slot = ArmCleanup(name)) < 0) {
                why = ENAMETOOLONG;
                return TryOutcome::Failed;
            }
            handle = CreateFileW(wideName.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE)
                return TryOutcome::Made;
            const DWORD code = GetLastError();
            DisarmCleanup(slot);
            slot = -1;
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                return TryOutcome::NameTaken;
            why = ErrnoOf(code);
            return TryOutcome::Failed;
        },
        error);
    cleanupSlot_ = slot;
    if (temp_.empty())
        return Fail(ErrorCode::CreateOutput, error);
    delivery_ = Delivery::NamedTemporary;
    file_ = StreamOf(handle);
    if (file_ == nullptr)
        return Fail(ErrorCode::CreateOutput, EIO);
    return true;
}

bool OutputFile::SealFile()
{
    if (!CloseWritten())
        return false;
    // MoveFileExW cannot replace a file another program holds open without
    // FILE_SHARE_DELETE (an editor, an indexer, a virus scanner): find that
    // out now, before any file of the run is put in place.
    if (replacing_) {
        std::wstring wide;
        if (!Utf16(target_, wide))
            return Fail(ErrorCode::WriteOutput, EINVAL);
        HANDLE probe = CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED)
                return Fail(ErrorCode::WriteOutput, EACCES);
        } else {
            CloseHandle(probe);
        }
    }
    return true;
}

bool OutputFile::PlaceFile()
{
    std::wstring from, to;
    if (!Utf16(temp_, from) || !Utf16(target_, to))
        return Fail(ErrorCode::WriteOutput, EINVAL);
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Fail(ErrorCode::WriteOutput, ErrnoOf(GetLastError()));
    temp_.clear();
    DisarmCleanup(cleanupSlot_);
    cleanupSlot_ = -1;
    return true;
}

void OutputFile::CloseFolder() { }

std::unique_ptr<OutputFile::PlacingLock> OutputFile::LockForPlacing() const
{
    return nullptr;  // no lock here: two runs at once may still mix
}

OutputFile::PlacingLock::~PlacingLock() = default;
