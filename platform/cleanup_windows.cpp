// The cleanup list on Windows: fixed slots that the console control
// handler, which runs on a thread of its own, reads.
#include "cleanup.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

#include "windows_text.h"

namespace {

constexpr int kSlots = 8;
constexpr std::size_t kPathRoom = 32768;

wchar_t gPaths[kSlots][kPathRoom];
volatile LONG gArmed[kSlots] = {};

BOOL WINAPI RemoveTemporaries(DWORD)
{
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gArmed[slot] != 0)
            DeleteFileW(gPaths[slot]);
    }
    return FALSE;  // and the process ends as it would
}

}  // namespace

// The console handler cannot be held back; a file is armed before it is
// made and disarmed after it is gone or renamed, so that it is never on
// disk unknown to the handler.
CleanupSignalsHeld::CleanupSignalsHeld()
    : previous_ {}
{
}
CleanupSignalsHeld::~CleanupSignalsHeld() = default;

int ArmCleanup(const std::string& path)
{
    static bool installed = false;
    std::wstring wide;
    if (!Utf16(path, wide) || wide.size() >= kPathRoom)
        return -1;
    if (!installed)
        installed = SetConsoleCtrlHandler(RemoveTemporaries, TRUE) != 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gArmed[slot] == 0) {
            std::memcpy(gPaths[slot], wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
            InterlockedExchange(&gArmed[slot], 1);
            return slot;
        }
    }
    return -1;
}

void DisarmCleanup(int slot)
{
    if (slot >= 0 && slot < kSlots)
        InterlockedExchange(&gArmed[slot], 0);
}
