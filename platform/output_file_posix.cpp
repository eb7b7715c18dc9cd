// OutputFile on POSIX systems: owners, modes and unnamed temporary files.
// Links are followed by paths.h; named temporary files are on the cleanup
// list of cleanup.h.
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cleanup.h"
#include "paths.h"
#include "temporary_name.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// Makes a named temporary file in the folder open as `folder` through
// `create`, which makes the file of the name it is given there,
// exclusively (false with errno set when it cannot), on the cleanup list in
// the same step. Names are taken in the folder, never as a path, so that a
// folder whose path is as long as the system allows still holds them. The
// name made, or empty with the reason in `error`; its slot on the list in
// `slot`.
std::string MakeArmedTemporary(int folder, const std::function<bool(const std::string&)>& create, int& slot, int& error)
{
    return CreateTemporary(
        "",
        [&create, &slot, folder](const std::string& name, int& why) {
            const CleanupSignalsHeld held;
            slot = ArmCleanupAt(folder, name);
            if (slot < 0) {
                why = ENAMETOOLONG;
                return TryOutcome::Failed;
            }
            if (create(name))
                return TryOutcome::Made;
            why = errno;
            DisarmCleanup(slot);
            slot = -1;
            return why == EEXIST ? TryOutcome::NameTaken : TryOutcome::Failed;
        },
        error);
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

// Gives an unnamed (O_TMPFILE) file the name `name` in the folder open as
// `folder`; the name must not exist.
bool NameUnnamed(int fd, int folder, const std::string& name)
{
#ifdef O_TMPFILE
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    const int error = errno;
    if (error == ENOENT) {
        // No /proc: by the descriptor itself, which needs privileges.
        if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
    }
    errno = error;
#else
    (void)fd;
    (void)folder;
    (void)name;
    errno = ENOSYS;
#endif
    return false;
}

// The last part of a path.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
        unlinkat(folderFd_, temp_.c_str(), 0);
        temp_.clear();
        DisarmCleanup(cleanupSlot_);
        cleanupSlot_ = -1;
    }
}

void OutputFile::CloseFolder()
{
    if (folderFd_ >= 0) {
        close(folderFd_);
        folderFd_ = -1;
    }
}

bool IsTheFileOfStandardOutput(const std::string& path)
{
    struct stat out {
    }, named {};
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
    struct stat found { };
    if (stat(path.c_str(), &found) != 0) {
        if (errno != ENOENT)
            return Fail(ErrorCode::CreateOutput, errno);
    } else if (!S_ISREG(found.st_mode) || found.st_nlink == 0) {
        target_ = path;
        return OpenDirectly();
    }
    if (!FollowLinks(path, target_))
        return Fail(ErrorCode::CreateOutput, errno);

    struct stat st { };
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

    // The folder, kept open: every name below is taken in it.
#ifdef O_PATH
    folderFd_ = open(FolderOf(target_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    folderFd_ = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (folderFd_ < 0)
        return Fail(ErrorCode::CreateOutput, errno);
    targetName_ = BaseName(target_);

    int fd = -1;
#ifdef O_TMPFILE
    if (!NamedTemporaryForced()) {
        fd = openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            delivery_ = Delivery::UnnamedTemporary;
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
        const int folder = folderFd_;
        temp_ = MakeArmedTemporary(
            folder,
            [&fd, folder](const std::string& name) {
                fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                return fd >= 0;
            },
            cleanupSlot_, error);
        if (temp_.empty())
            return Fail(ErrorCode::CreateOutput, error);
        delivery_ = Delivery::NamedTemporary;
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        close(fd);
        return Fail(ErrorCode::CreateOutput, error);
    }
    // The header writer hands whole blocks: a stream buffer would only
    // copy them, and split each in two writes.
    std::setvbuf(file_, nullptr, _IONBF, 0);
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
    struct stat now { };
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
    if (delivery_ != Delivery::Direct && !SetModeAndOwner(fileno(file_), replacing_, mode_, ownerId_, groupId_))
        return Fail(ErrorCode::KeepOwner, errno);
    if (!CloseWritten())
        return false;
    // A file that replaces another needs a name beside it for the rename:
    // given now, so that placing is the rename alone.
    if (delivery_ == Delivery::UnnamedTemporary && replacing_)
        return NameBesideTarget();
    return true;
}

bool OutputFile::NameBesideTarget()
{
    int error = 0;
    const int fd = linkFd_;
    const int folder = folderFd_;
    temp_ = MakeArmedTemporary(
        folder, [fd, folder](const std::string& name) { return NameUnnamed(fd, folder, name); }, cleanupSlot_, error);
    if (temp_.empty())
        return Fail(ErrorCode::WriteOutput, error);
    close(linkFd_);
    linkFd_ = -1;
    return true;
}

bool OutputFile::PlaceFile()
{
    if (delivery_ == Delivery::UnnamedTemporary && temp_.empty()) {
        // A new file is named the target at once, complete; one that
        // appeared there meanwhile is replaced as any other.
        if (NameUnnamed(linkFd_, folderFd_, targetName_)) {
            close(linkFd_);
            linkFd_ = -1;
            return true;
        }
        if (errno != EEXIST)
            return Fail(ErrorCode::WriteOutput, errno);
        if (!NameBesideTarget())
            return false;
    }
    const CleanupSignalsHeld held;
    if (renameat(folderFd_, temp_.c_str(), folderFd_, targetName_.c_str()) != 0)
        return Fail(ErrorCode::WriteOutput, errno);
    temp_.clear();
    DisarmCleanup(cleanupSlot_);
    cleanupSlot_ = -1;
    return true;
}

std::unique_ptr<OutputFile::PlacingLock> OutputFile::LockForPlacing() const
{
    if (target_.empty() || delivery_ == Delivery::StandardOutput || delivery_ == Delivery::Direct)
        return nullptr;
    // flock needs a descriptor open for reading (not O_PATH).
    const int fd = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<PlacingLock>(fd);
}

OutputFile::PlacingLock::~PlacingLock()
{
    close(fd_);  // and the lock goes with it
}
