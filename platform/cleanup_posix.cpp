// The cleanup list on POSIX systems: fixed slots that the signal handler
// reads with async-signal-safe calls alone.
#include "cleanup.h"

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kSlots = 8;  // a run writes two files at most; room to spare
constexpr std::size_t kPathRoom = 4096;
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// Each slot: a path, or a name in the folder open as gFolders[slot]
// (AT_FDCWD for a path).
char gPaths[kSlots][kPathRoom];
int gFolders[kSlots];
volatile std::sig_atomic_t gArmed[kSlots] = {};

static_assert(sizeof(sigset_t) <= 256, "the saved signal mask must fit CleanupSignalsHeld");

extern "C" void RemoveTemporariesAndRaise(int signal)
{
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gArmed[slot] != 0)
            unlinkat(gFolders[slot], gPaths[slot], 0);
    }
    struct sigaction fallback { };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // delivered once the handler returns: the process ends as the signal would
}

// Handles the signals whose action is still the default one; a signal the
// process was started ignoring (nohup, a shell's "trap ''") stays ignored.
void InstallHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int signal : kCleanupSignals) {
        struct sigaction current { };
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction handler { };
        handler.sa_handler = RemoveTemporariesAndRaise;
        sigemptyset(&handler.sa_mask);
        for (int other : kCleanupSignals)
            sigaddset(&handler.sa_mask, other);
        sigaction(signal, &handler, nullptr);
    }
}

}  // namespace

CleanupSignalsHeld::CleanupSignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kCleanupSignals)
        sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(previous_));
}

CleanupSignalsHeld::~CleanupSignalsHeld()
{
    sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous_), nullptr);
}

int ArmCleanupAt(int folderFd, const std::string& name)
{
    if (name.size() >= kPathRoom)
        return -1;
    const CleanupSignalsHeld held;
    InstallHandlers();
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gArmed[slot] == 0) {
            std::memcpy(gPaths[slot], name.c_str(), name.size() + 1);
            gFolders[slot] = folderFd;
            gArmed[slot] = 1;
            return slot;
        }
    }
    return -1;
}

int ArmCleanup(const std::string& path)
{
    return ArmCleanupAt(AT_FDCWD, path);
}

void DisarmCleanup(int slot)
{
    if (slot >= 0 && slot < kSlots)
        gArmed[slot] = 0;
}
