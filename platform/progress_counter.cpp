#include "progress_counter.h"

#ifdef BMP332_WRITER_THREAD
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct ProgressCounter::State {
    std::atomic<std::int64_t> count {0};
    // Followers asleep on the count: the job wakes them when it raises it.
    std::atomic<int> sleepers {0};
    std::mutex mutex;
    std::condition_variable raised;
};

namespace {

// A follower is usually a few microseconds behind the count it waits for:
// it asks this many times before it sleeps, which costs more than that.
constexpr int kTries = 2000;

}  // namespace

ProgressCounter::ProgressCounter()
    : state_(new State)
{
}

ProgressCounter::~ProgressCounter() = default;

void ProgressCounter::Raise(std::int64_t count)
{
    State& s = *state_;
    s.count.store(count);
    // Sequentially consistent, as the sleeper's count of itself before it
    // looks at the count: one of the two sees the other.
    if (s.sleepers.load() > 0) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.raised.notify_all();
    }
}

void ProgressCounter::WaitFor(std::int64_t count) const
{
    State& s = *state_;
    for (int k = 0; k < kTries; ++k) {
        if (s.count.load() >= count)
            return;
        if (k % 64 == 63)
            std::this_thread::yield();  // the job may want this core
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    s.sleepers.fetch_add(1);
    s.raised.wait(lock, [&s, count]() { return s.count.load() >= count; });
    s.sleepers.fetch_sub(1);
}

std::int64_t ProgressCounter::Count() const
{
    return state_->count.load();
}

#else

struct ProgressCounter::State {
    std::int64_t count = 0;
};

ProgressCounter::ProgressCounter()
    : state_(new State)
{
}

ProgressCounter::~ProgressCounter() = default;

void ProgressCounter::Raise(std::int64_t count)
{
    state_->count = count;
}

void ProgressCounter::WaitFor(std::int64_t) const
{
    // The job this one follows has run to its end already.
}

std::int64_t ProgressCounter::Count() const
{
    return state_->count;
}

#endif
