// The named temporary files that are removed when the process is stopped:
// on POSIX systems by SIGINT, SIGTERM, SIGHUP and SIGXFSZ, on Windows by
// Ctrl+C, Ctrl+Break and a closed console window. Every armed file is on one
// list, which the handler walks; the process then ends as the signal would.
// Elsewhere nothing stops the process in between, and the list does nothing.
#ifndef BMP332_PLATFORM_CLEANUP_H
#define BMP332_PLATFORM_CLEANUP_H

#include <string>

// Holds the cleanup signals back while it lives (POSIX), so that a step
// that makes, names, renames or removes a temporary file and the change to
// the list happen as one: a signal that arrives meanwhile is delivered once
// the object goes. Objects nest.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    // The system's signal mask, where there is one (unread elsewhere).
    [[maybe_unused]] alignas(16) unsigned char previous_[256];
};

// Puts `path` on the list; the slot it takes, or -1 when the list is full or
// the path too long to be held (the caller then makes no named file).
int ArmCleanup(const std::string& path);
#if !defined(_WIN32)
// The same for the file `name` in the folder open as `folderFd` (POSIX):
// the handler removes it there, so that a folder whose path is as long as
// the system allows still holds temporary files it can remove.
int ArmCleanupAt(int folderFd, const std::string& name);
#endif
// Takes a slot off the list (-1: nothing).
void DisarmCleanup(int slot);

#endif
