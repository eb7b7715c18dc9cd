#include "ordered_work.h"

#include <algorithm>
#include <utility>

#ifdef BMP332_WRITER_THREAD
#include <condition_variable>
#include <deque>
#include <mutex>
#include <exception>
#include <thread>
#include <vector>

struct OrderedWork::State {
    std::mutex mutex;
    std::condition_variable work;  // a job to take, or the end
    std::condition_variable done;  // a job finished
    std::deque<std::pair<std::size_t, std::function<void()>>> jobs;  // numbered in the order started
    std::vector<bool> finished;  // by number, from `base`
    std::size_t base = 0;
    bool stop = false;
    std::vector<std::thread> threads;
    unsigned wanted = 0;  // threads to start, one with each of the first jobs
};

unsigned OrderedWork::Threads(unsigned most)
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? std::min(most, cores) : 0;
}

OrderedWork::OrderedWork(unsigned threads)
    : state_(new State)
{
    // The threads start with the first jobs, so that the first job is
    // under way while the next thread starts.
    state_->wanted = threads;
}

void OrderedWork::Launch(State& s)
{
    s.threads.emplace_back([&s]() {
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            s.work.wait(lock, [&s]() { return !s.jobs.empty() || s.stop; });
            if (s.jobs.empty())
                return;
            auto job = std::move(s.jobs.front());
            s.jobs.pop_front();
            lock.unlock();
            job.second();
            lock.lock();
            s.finished[job.first - s.base] = true;
            s.done.notify_all();
        }
    });
}

OrderedWork::~OrderedWork()
{
    while (Started() > 0)
        WaitOldest();
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stop = true;
    }
    state_->work.notify_all();
    for (std::thread& thread : state_->threads)
        thread.join();
}

void OrderedWork::Start(std::function<void()> job)
{
    State& s = *state_;
    if (s.threads.size() < s.wanted) {
        // A system that cannot start another thread (a limit on
        // processes, say) leaves the jobs to the threads there are, or to
        // Start itself.
        try {
            Launch(s);
        } catch (const std::exception&) {
            s.wanted = static_cast<unsigned>(s.threads.size());
        }
    }
    if (s.threads.empty()) {
        job();
        ++started_;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.jobs.emplace_back(started_, std::move(job));
        s.finished.push_back(false);
    }
    ++started_;
    s.work.notify_one();
}

bool OrderedWork::OldestDone() const
{
    State& s = *state_;
    if (Started() == 0)
        return false;
    if (s.threads.empty())
        return true;
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.finished[waited_ - s.base];
}

void OrderedWork::WaitOldest()
{
    State& s = *state_;
    if (Started() == 0)
        return;
    if (!s.threads.empty()) {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.done.wait(lock, [&]() { return s.finished[waited_ - s.base]; });
        // Numbers below the oldest waited for are forgotten.
        s.finished.erase(s.finished.begin());
        ++s.base;
    }
    ++waited_;
}

#else

struct OrderedWork::State { };

unsigned OrderedWork::Threads(unsigned)
{
    return 0;
}

OrderedWork::OrderedWork(unsigned)
    : state_(new State)
{
}

OrderedWork::~OrderedWork() = default;

void OrderedWork::Start(std::function<void()> job)
{
    job();
    ++started_;
}

void OrderedWork::WaitOldest()
{
    if (Started() > 0)
        ++waited_;
}

bool OrderedWork::OldestDone() const
{
    return Started() > 0;
}

#endif
