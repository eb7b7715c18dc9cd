// Linux: the batch policy, which differs from the normal one only in that a
// thread woken does not preempt the one running on its core.
#include "scheduling.h"

#include <sched.h>

bool RunAsBatchJob()
{
    const sched_param parameters {};
    // Only for a thread under the normal policy: a real-time or idle one
    // was put there by whoever started the converter.
    return sched_getscheduler(0) == SCHED_OTHER && sched_setscheduler(0, SCHED_BATCH, &parameters) == 0;
}
