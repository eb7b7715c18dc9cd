// Following links on POSIX systems, under the rule Linux applies to links
// in sticky, world-writable folders.
#include "paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    struct stat folder { };
    if (stat(FolderOf(link).c_str(), &folder) != 0)
        return true;  // the link itself could not be reached then
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return st.st_uid == geteuid() || st.st_uid == folder.st_uid;
}

}  // namespace

bool FollowLinks(const std::string& path, std::string& resolved)
{
    std::string current = path;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st { };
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
        current = next.empty() || next[0] == '/' ? next : FolderOf(current) + "/" + next;
    }
    errno = ELOOP;
    return false;
}
