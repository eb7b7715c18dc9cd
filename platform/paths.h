// Paths as the system resolves them: the one place that follows symbolic
// links, and what follows from it (whether two paths name one file, the
// path that leads from one file's folder to another file). Paths are UTF-8
// text on every system.
#ifndef BMP332_PLATFORM_PATHS_H
#define BMP332_PLATFORM_PATHS_H

#include <string>

// Follows symbolic links to the end, as open() with O_CREAT does: the file
// finally named, which need not exist (a dangling link names its target).
// False with errno set for a loop (ELOOP, past 40 links, the kernel's
// limit), a link the system's rule forbids following (EACCES: Linux's
// fs.protected_symlinks, or BMP332_PROTECTED_SYMLINKS=1 in the
// environment) or a path that cannot be looked at. One per back end.
bool FollowLinks(const std::string& path, std::string& resolved);

// Whether two paths name one file: the same file where both exist, else the
// same path once every link is followed.
bool SameFile(const std::string& a, const std::string& b);

// The path that leads from the folder of `from` to `to`, as a compiler
// reading `from` by that name finds `to` through #include "...": both
// folders are resolved (links and ".."), the files' own last links are not.
// Where the folders cannot be resolved (a path past PATH_MAX), the paths as
// given. Empty when no path leads there: another drive, or paths that do
// not lead from the same place.
std::string PathFromFolderOf(const std::string& from, const std::string& to);

// The folder part of a path ("." for a bare name, "/" for the root).
std::string FolderOf(const std::string& path);

#endif
