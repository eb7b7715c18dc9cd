// How far a job has got, for jobs on other threads that follow it: the job
// raises the count as it goes, and a follower waits for the count to reach
// what it needs. The count only rises. Without threads every job runs
// before the jobs that follow it, so a wait finds its count reached.
#ifndef BMP332_PLATFORM_PROGRESS_COUNTER_H
#define BMP332_PLATFORM_PROGRESS_COUNTER_H

#include <cstdint>
#include <memory>

class ProgressCounter {
public:
    ProgressCounter();
    ~ProgressCounter();
    ProgressCounter(const ProgressCounter&) = delete;
    ProgressCounter& operator=(const ProgressCounter&) = delete;

    // Sets the count to `count` (not below the count it has).
    void Raise(std::int64_t count);
    // Returns once the count is at least `count`.
    void WaitFor(std::int64_t count) const;
    // The count now.
    std::int64_t Count() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

#endif
