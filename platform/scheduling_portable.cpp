// Elsewhere (Windows, other systems, the page): the system's own scheduling.
#include "scheduling.h"

bool RunAsBatchJob()
{
    return false;
}
