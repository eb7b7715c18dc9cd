// How the system schedules the converter's threads.
#ifndef BMP332_PLATFORM_SCHEDULING_H
#define BMP332_PLATFORM_SCHEDULING_H

// Asks the system to run this thread, and every thread it starts after
// the call, as a batch job: a thread that wakes up does not take the core
// of the thread running there, but waits for its turn. The threads of a
// conversion wake each other often (for work, for room in the writer's
// queue), and a woken thread is often put on the core of the thread that
// woke it: without this it stops the thread that writes the output, the
// one the conversion waits for, until it goes back to sleep. On Linux
// (SCHED_BATCH, which needs no privilege); elsewhere nothing is asked.
// False where nothing was changed.
bool RunAsBatchJob();

#endif
