// What the converter asks of the system for its process: its threads as
// one batch job (on Linux the policy is set, and threads started after it
// have it too: the writer and the formatting threads are started by the
// thread that asked), and blocks of a few MiB kept in the allocator's heap
// (with the GNU C library). Elsewhere nothing changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/heap.h"
#include "platform/scheduling.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
// The bytes the allocator has mapped for blocks of their own, from the
// allocator's count.
std::size_t MappedBlockBytes()
{
    return mallinfo2().hblkhd;
}

// Whether a 1 MiB block, in use, was mapped for itself.
bool MapsAMebibyteBlock()
{
    const std::size_t before = MappedBlockBytes();
    void* block = std::malloc(std::size_t {1} << 20);
    if (block == nullptr)
        _exit(3);
    std::memset(block, 1, std::size_t {1} << 20);
    const bool mapped = MappedBlockBytes() > before;
    std::free(block);
    return mapped;
}
#endif

TEST(Heap, BlocksOfAMebibyteComeFromTheHeapOnceAsked)
{
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    // In a child, so that the tests' own allocator keeps its settings.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!MapsAMebibyteBlock())
            _exit(4);  // the library's default does not map it: nothing to see
        _exit(!KeepBlocksInTheHeap() ? 1 : MapsAMebibyteBlock() ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "no memory for the block";
    if (WEXITSTATUS(status) == 4)
        GTEST_SKIP() << "the library's own threshold had already risen past 1 MiB in this process (it rises as "
                        "mapped blocks are freed), so the change cannot be seen: run the test alone";
    EXPECT_NE(WEXITSTATUS(status), 1) << "the library refused the thresholds";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the block was still mapped for itself";
#elif defined(__GLIBC__)
    GTEST_SKIP() << "this C library has no count of its mapped blocks (mallinfo2, from 2.33)";
#else
    EXPECT_FALSE(KeepBlocksInTheHeap()) << "only the GNU C library is asked";
#endif
}

}  // namespace
