// The cleanup list with the standard C++ library alone: there is no way to
// learn of a stop, so nothing is kept; a slot is handed out all the same.
#include "cleanup.h"

CleanupSignalsHeld::CleanupSignalsHeld()
    : previous_ {}
{
}
CleanupSignalsHeld::~CleanupSignalsHeld() = default;

int ArmCleanup(const std::string&)
{
    return 0;
}

void DisarmCleanup(int) { }
