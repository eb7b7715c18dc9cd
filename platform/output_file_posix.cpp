// OutputFile on POSIX systems: links, owners, modes, unnamed temporary
// files and the signals that must not leave a named one behind.
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "temporary_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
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

// Holds the cleanup signals back while it lives, so that a named
// temporary file is never on disk without the handler knowing of it:
// creating or naming the file and arming the handler happen as one step,
// and so do removing or renaming it and disarming. A signal that arrives
// meanwhile is delivered once the object goes.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kCleanupSignals)
            sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~CleanupSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Names the temporary file for the handler, unarmed; false if the name is
// too long to be held, in which case the caller makes no named file.
bool NameForCleanup(const std::string& path)
{
    if (path.size() >= sizeof gTemporary)
        return false;
    InstallCleanupHandlers();
    gTemporaryArmed = 0;
    std::memcpy(gTemporary, path.c_str(), path.size() + 1);
    return true;
}

// Makes a named temporary file in `folder` through `create`, which makes
// the file of the name it is given, exclusively (false with errno set when
// it cannot), and arms the cleanup for it in the same step. The name made,
// or empty with the reason in `error`.
std::string MakeArmedTemporary(const std::string& folder, const std::function<bool(const std::string&)>& create,
                               int& error)
{
    return CreateTemporary(folder, [&create](const std::string& name, int& why) {
        const CleanupSignalsHeld held;
        if (!NameForCleanup(name)) {
            why = ENAMETOOLONG;
            return TryOutcome::Failed;
        }
        if (create(name)) {
            gTemporaryArmed = 1;
            return TryOutcome::Made;
        }
        why = errno;
        return why == EEXIST ? TryOutcome::NameTaken : TryOutcome::Failed;
    }, error);
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the system follows a link in a sticky, world-writable folder
// (/tmp) only for the link's owner or the folder's: Linux's
// fs.protected_symlinks, read once. BMP332_PROTECTED_SYMLINKS=1 in the
// environment applies the rule whatever the setting (for tests).
bool SymlinksProtected()
{
    static const bool on = [] {
        const char* forced = std::getenv("BMP332_PROTECTED_SYMLINKS");
        if (forced != nullptr && std::strcmp(forced, "1") == 0)
            return true;
        std::FILE* setting = std::fopen("/proc/sys/fs/protected_symlinks", "r");
        if (setting == nullptr)
            return false;
        int value = 0;
        const bool read = std::fscanf(setting, "%d", &value) == 1;
        std::fclose(setting);
        return read && value != 0;
    }();
    return on;
}

// Whether the link at `link` (its lstat in `st`) may be followed under
// that rule. The kernel applies it to the path it is given; the links
// followed here are checked again, so that a link swapped in after the
// kernel looked is held to the same rule.
bool MayFollow(const std::string& link, const struct stat& st)
{
    if (!SymlinksProtected())
        return true;
    struct stat folder {};
    if (stat(Folder(link).c_str(), &folder) != 0)
        return true;  // the link itself could not be reached then
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return st.st_uid == geteuid() || st.st_uid == folder.st_uid;
}

// Follows symbolic links to the end, as open() with O_CREAT does: the file
// finally named, which need not exist (a dangling link names its target).
// False with errno set for a loop (ELOOP), a link the system's rule
// forbids following (EACCES) or a path that cannot be looked at.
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
        if (!MayFollow(current, st)) {
            errno = EACCES;
            return false;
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
        const CleanupSignalsHeld held;
        unlink(temp_.c_str());
        temp_.clear();
        gTemporaryArmed = 0;
    }
}

bool IsTheFileOfStandardOutput(const std::string& path)
{
    struct stat out {}, named {};
    return !path.empty() && fstat(1, &out) == 0 && stat(path.c_str(), &named) == 0 && out.st_dev == named.st_dev &&
           out.st_ino == named.st_ino;
}

bool OutputFile::OpenPath(const std::string& path)
{
    if (path.empty())
        return Fail(ErrorCode::CreateOutput, ENOENT);
    // What the kernel finds at the path, its own links followed (/dev/fd/N
    // and /proc/PID/fd/N name what a descriptor holds, not their link's
    // text): a pipe, a terminal or a file no longer in any folder is
    // written directly, as a shell's ">" writes it.
    //
    // The kernel's checks on the way apply too: a link it will not follow
    // (fs.protected_symlinks: a link of another user's in a sticky,
    // world-writable folder), a loop, a folder that is a file. Only a
    // path that does not exist yet, or a dangling link, goes on to be
    // created.
    struct stat found {};
    if (stat(path.c_str(), &found) != 0) {
        if (errno != ENOENT)
            return Fail(ErrorCode::CreateOutput, errno);
    } else if (!S_ISREG(found.st_mode) || found.st_nlink == 0) {
        target_ = path;
        return OpenDirectly();
    }
    if (!FollowLinks(path, target_))
        return Fail(ErrorCode::CreateOutput, errno);

    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        return OpenDirectly();
    }
    if (exists) {
        // A file the user may not write is refused, as a shell's ">"
        // refuses it, though the folder would let it be replaced; root
        // may write any file.
        if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            return Fail(ErrorCode::CreateOutput, errno);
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
            way_ = Way::UnnamedTemporary;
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
    if (fd < 0) {
        int error = 0;
        temp_ = MakeArmedTemporary(Folder(target_) + "/", [&fd](const std::string& name) {
            fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd >= 0;
        }, error);
        if (temp_.empty())
            return Fail(ErrorCode::CreateOutput, error);
        way_ = Way::NamedTemporary;
    }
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

bool OutputFile::SealFile()
{
    if (way_ != Way::Direct && !SetModeAndOwner(fileno(file_), replacing_, mode_, ownerId_, groupId_))
        return Fail(ErrorCode::KeepOwner, errno);
    return CloseWritten();
}

bool OutputFile::PlaceFile()
{
    if (way_ == Way::UnnamedTemporary) {
        // A new file is named the target at once, complete; a replacing one
        // gets a name beside it and is renamed over it.
        if (!replacing_ && NameUnnamed(linkFd_, target_)) {
            close(linkFd_);
            linkFd_ = -1;
            return true;
        }
        if (!replacing_ && errno != EEXIST)
            return Fail(ErrorCode::WriteOutput, errno);
        int error = 0;
        const int fd = linkFd_;
        temp_ = MakeArmedTemporary(Folder(target_) + "/", [fd](const std::string& name) {
            return NameUnnamed(fd, name);
        }, error);
        if (temp_.empty())
            return Fail(ErrorCode::WriteOutput, error);
        close(linkFd_);
        linkFd_ = -1;
    }
    const CleanupSignalsHeld held;
    if (rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail(ErrorCode::WriteOutput, errno);
    temp_.clear();
    gTemporaryArmed = 0;
    return true;
}
