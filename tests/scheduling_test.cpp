// The converter's threads as one batch job: on Linux the policy is set, and
// threads started after it have it too (the writer and the formatting
// threads are started by the thread that asked); elsewhere nothing changes.
#include <gtest/gtest.h>

#include "platform/scheduling.h"

#ifdef __linux__
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#endif

namespace {

TEST(Scheduling, ThreadsStartedAfterTheAskAreInTheBatchJobToo)
{
#ifdef __linux__
    if (sched_getscheduler(0) != SCHED_OTHER)
        GTEST_SKIP() << "the tests run under another policy than the normal one, which the converter keeps";
    // In a child, so that the tests' own process keeps its policy.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!RunAsBatchJob())
            _exit(1);
        int started = -1;
        std::thread thread([&started]() { started = sched_getscheduler(0); });
        thread.join();
        _exit(sched_getscheduler(0) == SCHED_BATCH && started == SCHED_BATCH ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the batch policy was refused";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the thread, or the one it started, is not under the batch policy";
#else
    EXPECT_FALSE(RunAsBatchJob()) << "only Linux has the batch policy";
#endif
}

}  // namespace
