#include "output_file.h"

#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

bool NamesStandardOutput(const std::string& path)
{
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

namespace {

// A fresh name for a temporary file in `folder` (with its trailing
// separator, or empty for the current folder). Files are created
// exclusively, so a name that is taken only costs another try.
std::string TemporaryName(const std::string& folder, unsigned attempt)
{
    static unsigned long long counter = 0;
    const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto here = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&counter));
    const unsigned long long tag = (now ^ (here << 16)) * 0x9E3779B97F4A7C15ull + (++counter << 8) + attempt;
    char name[40];
    std::snprintf(name, sizeof name, ".bmp332-%016llx.tmp", tag);
    return folder + name;
}

}  // namespace

void OutputFile::CloseStream()
{
    if (file_ != nullptr) {
        if (!standardOutput_)
            std::fclose(file_);
        file_ = nullptr;
    }
}

bool OutputFile::NamedTemporaryForced()
{
    const char* value = std::getenv("BMP332_NAMED_TEMPORARY");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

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

bool OutputFile::OpenStandardOutput()
{
    target_ = "-";
    standardOutput_ = true;
    direct_ = true;
    file_ = stdout;
    return true;
}

bool OutputFile::OpenDirectly()
{
    errno = 0;
    file_ = std::fopen(target_.c_str(), "wb");
    if (file_ == nullptr)
        return Fail(ErrorCode::CreateOutput, errno);
    direct_ = true;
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
        return Fail(ErrorCode::WriteOutput, errno != 0 ? errno : EIO);
    if (standardOutput_) {
        file_ = nullptr;  // the process's own stream stays open
        return true;
    }
    return PutInPlace();
}

#if defined(__unix__) || defined(__APPLE__)

// The operating system's part: links, owners, modes, unnamed temporary
// files and the signals that must not leave a named one behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace {

// The named temporary file that a signal removes, if any. The handler reads
// only these, and makes only async-signal-safe calls.
char gTemporary[4096];
volatile std::sig_atomic_t gTemporaryArmed = 0;
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

extern "C" void RemoveTemporaryAndRaise(int signal)
{
    if (gTemporaryArmed != 0)
        unlink(gTemporary);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // delivered once the handler returns: the process ends as the signal would
}

// Handles the signals whose action is still the default one; a signal the
// process was started ignoring (nohup, a shell's "trap ''") stays ignored.
void InstallCleanupHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int signal : kCleanupSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction handler {};
        handler.sa_handler = RemoveTemporaryAndRaise;
        sigemptyset(&handler.sa_mask);
        for (int other : kCleanupSignals)
            sigaddset(&handler.sa_mask, other);
        sigaction(signal, &handler, nullptr);
    }
}

// Names the temporary file for the handler; false if the name is too long
// to be held, in which case the caller makes no named file.
bool ArmCleanup(const std::string& path)
{
    if (path.size() >= sizeof gTemporary)
        return false;
    InstallCleanupHandlers();
    gTemporaryArmed = 0;
    std::memcpy(gTemporary, path.c_str(), path.size() + 1);
    return true;
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the end, as open() with O_CREAT does: the file
// finally named, which need not exist (a dangling link names its target).
// False with errno set for a loop (ELOOP) or a path that cannot be looked
// at.
bool FollowLinks(const std::string& path, std::string& resolved)
{
    std::string current = path;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return false;
            resolved = current;  // created there, or ENOENT when its folder is missing
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = current;
            return true;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t length = readlink(current.c_str(), target.data(), target.size() - 1);
        if (length < 0)
            return false;
        const std::string next(target.data(), static_cast<std::size_t>(length));
        current = next.empty() || next[0] == '/' ? next : Folder(current) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

#ifdef O_TMPFILE
// The errors of a file system or kernel that offers no unnamed files.
bool RefusesUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
           || error == ENOTSUP
#endif
        ;
}
#endif

// Gives an unnamed (O_TMPFILE) file the name `path`, which must not exist.
bool NameUnnamed(int fd, const std::string& path)
{
#ifdef O_TMPFILE
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    const int error = errno;
    if (error == ENOENT) {
        // No /proc: by the descriptor itself, which needs privileges.
        if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
            return true;
    }
    errno = error;
#else
    (void)fd;
    (void)path;
    errno = ENOSYS;
#endif
    return false;
}

mode_t CreateMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void OutputFile::Abandon()
{
    CloseStream();
    if (linkFd_ >= 0) {
        close(linkFd_);
        linkFd_ = -1;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
        gTemporaryArmed = 0;
    }
}

bool OutputFile::Open(const std::string& path)
{
    if (path.empty())
        return Fail(ErrorCode::CreateOutput, ENOENT);
    if (!FollowLinks(path, target_))
        return Fail(ErrorCode::CreateOutput, errno);

    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        return OpenDirectly();
    }
    if (exists) {
        replacing_ = true;
        ownerId_ = st.st_uid;
        groupId_ = st.st_gid;
        mode_ = static_cast<unsigned>(st.st_mode & 07777);
    }

    int fd = -1;
#ifdef O_TMPFILE
    if (!NamedTemporaryForced()) {
        fd = open(Folder(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            unnamed_ = true;
            linkFd_ = dup(fd);
            if (linkFd_ < 0) {
                const int error = errno;
                close(fd);
                return Fail(ErrorCode::CreateOutput, error);
            }
        } else if (!RefusesUnnamedFiles(errno)) {
            return Fail(ErrorCode::CreateOutput, errno);
        }
    }
#endif
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        const std::string name = TemporaryName(Folder(target_) + "/", attempt);
        if (!ArmCleanup(name))
            return Fail(ErrorCode::CreateOutput, ENAMETOOLONG);
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temp_ = name;
            gTemporaryArmed = 1;
        } else if (errno != EEXIST) {
            return Fail(ErrorCode::CreateOutput, errno);
        }
    }
    if (fd < 0)
        return Fail(ErrorCode::CreateOutput, EEXIST);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        close(fd);
        return Fail(ErrorCode::CreateOutput, error);
    }
    return true;
}

// The temporary file's mode and owner, set through its descriptor before
// it has a name others could open: a new file's that of a plain create, a
// replacing one's those of the old file without set-user-ID and
// set-group-ID. False (errno set) when the file would end up more open than
// the old one: bits the old one did not grant, or group bits granted to
// another group.
static bool SetModeAndOwner(int fd, bool replacing, unsigned oldMode, unsigned long owner, unsigned long group)
{
    if (!replacing) {
        fchmod(fd, CreateMode());  // if refused, the file stays 0600: less open
        return true;
    }
    const mode_t wanted = static_cast<mode_t>(oldMode & 01777);
    errno = 0;
    int error = fchmod(fd, wanted) == 0 ? 0 : errno;
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    if (now.st_uid != owner || now.st_gid != group) {
        if (fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
            error = errno;
            fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group));  // the group at least
        }
        if (fchmod(fd, wanted) != 0 && error == 0)  // a change of owner may clear bits
            error = errno;
        if (fstat(fd, &now) != 0)
            return false;
    }
    const unsigned current = static_cast<unsigned>(now.st_mode & 0777);
    bool moreOpen = (current & ~oldMode & 0777) != 0;
    if (now.st_gid != group && (((current >> 3) & ~current) & 7) != 0)
        moreOpen = true;
    if (moreOpen) {
        errno = error != 0 ? error : EPERM;
        return false;
    }
    return true;
}

bool OutputFile::PutInPlace()
{
    if (!direct_ && !SetModeAndOwner(fileno(file_), replacing_, mode_, ownerId_, groupId_))
        return Fail(ErrorCode::KeepOwner, errno);
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        return Fail(ErrorCode::WriteOutput, errno != 0 ? errno : EIO);
    if (direct_)
        return true;

    if (unnamed_) {
        // A new file is named the target at once, complete; a replacing one
        // gets a name beside it and is renamed over it.
        if (!replacing_ && NameUnnamed(linkFd_, target_)) {
            close(linkFd_);
            linkFd_ = -1;
            return true;
        }
        if (!replacing_ && errno != EEXIST)
            return Fail(ErrorCode::WriteOutput, errno);
        for (unsigned attempt = 0; temp_.empty(); ++attempt) {
            const std::string name = TemporaryName(Folder(target_) + "/", attempt);
            if (!ArmCleanup(name))
                return Fail(ErrorCode::WriteOutput, ENAMETOOLONG);
            if (NameUnnamed(linkFd_, name)) {
                temp_ = name;
                gTemporaryArmed = 1;
            } else if (errno != EEXIST || attempt >= 100) {
                return Fail(ErrorCode::WriteOutput, errno);
            }
        }
        close(linkFd_);
        linkFd_ = -1;
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail(ErrorCode::WriteOutput, errno);
    temp_.clear();
    gTemporaryArmed = 0;
    return true;
}

#else

// Standard C++ only: a named temporary file beside the target, created
// exclusively, and std::rename over the target.
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void OutputFile::Abandon()
{
    CloseStream();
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
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::canonical(target, ec);
        if (ec)
            return Fail(ErrorCode::CreateOutput, ec.value());
        target = resolved;
    }
    target_ = target.string();
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return OpenDirectly();
    }
    for (unsigned attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
        const fs::path folder = target.parent_path();
        const std::string name = TemporaryName(folder.empty() ? std::string() : (folder / "").string(), attempt);
        errno = 0;
        file_ = std::fopen(name.c_str(), "wbx");
        if (file_ != nullptr)
            temp_ = name;
        else if (errno != EEXIST)
            return Fail(ErrorCode::CreateOutput, errno);
    }
    if (file_ == nullptr)
        return Fail(ErrorCode::CreateOutput, EEXIST);
    if (fs::exists(status)) {
        replacing_ = true;
        mode_ = static_cast<unsigned>(status.permissions()) & 0777;
    }
    return true;
}

bool OutputFile::PutInPlace()
{
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        return Fail(ErrorCode::WriteOutput, errno);
    if (direct_)
        return true;
    std::error_code ec;
    if (replacing_)
        fs::permissions(temp_, static_cast<fs::perms>(mode_), ec);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        // std::rename need not replace an existing file.
        std::remove(target_.c_str());
        if (std::rename(temp_.c_str(), target_.c_str()) != 0)
            return Fail(ErrorCode::WriteOutput, errno);
    }
    temp_.clear();
    return true;
}

#endif
