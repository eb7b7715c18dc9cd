#include "overlapped_sink.h"

#include <utility>

#ifdef BMP332_WRITER_THREAD
#include <condition_variable>
#include <mutex>
#include <thread>

struct OverlappedSink::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> pending;  // the block handed and not taken yet
    std::size_t pendingSize = 0;
    bool hasPending = false;
    bool writing = false;  // the thread is writing a block
    bool failed = false;
    bool stop = false;
    std::thread thread;
};

bool OverlappedSink::Available()
{
    return std::thread::hardware_concurrency() > 1;
}

OverlappedSink::OverlappedSink(ByteSink& target)
    : state_(new State)
    , target_(target)
{
    State& s = *state_;
    s.thread = std::thread([&s, &target]() {
        std::vector<char> block;
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            s.changed.wait(lock, [&s]() { return s.hasPending || s.stop; });
            if (!s.hasPending)
                return;
            // The block written goes back as the next one to fill.
            std::swap(block, s.pending);
            const std::size_t size = s.pendingSize;
            s.hasPending = false;
            s.writing = true;
            s.changed.notify_all();
            lock.unlock();
            const bool written = s.failed ? false : target.Write(block.data(), size);
            lock.lock();
            s.writing = false;
            s.failed = s.failed || !written;
            s.changed.notify_all();
        }
    });
}

OverlappedSink::~OverlappedSink()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stop = true;
    }
    state_->changed.notify_all();
    state_->thread.join();
}

bool OverlappedSink::Hand(std::vector<char>& block, std::size_t size)
{
    State& s = *state_;
    const std::size_t capacity = block.size();
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.changed.wait(lock, [&s]() { return !s.hasPending || s.failed; });
        if (s.failed)
            return false;
        std::swap(block, s.pending);
        s.pendingSize = size;
        s.hasPending = true;
    }
    s.changed.notify_all();
    block.resize(capacity);
    return true;
}

bool OverlappedSink::Finish()
{
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait(lock, [&s]() { return (!s.hasPending && !s.writing) || (s.failed && !s.writing); });
    return !s.failed;
}

bool OverlappedSink::Write(const char* data, std::size_t size)
{
    if (!Finish())
        return false;
    // The thread is idle until the next block: this thread writes.
    const bool written = target_.Write(data, size);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failed = !written;
    return written;
}

#else

// Without threads every block is written as it is handed.
struct OverlappedSink::State {
    bool failed = false;
};

bool OverlappedSink::Available()
{
    return false;
}

OverlappedSink::OverlappedSink(ByteSink& target)
    : state_(new State)
    , target_(target)
{
}

OverlappedSink::~OverlappedSink() = default;

bool OverlappedSink::Hand(std::vector<char>& block, std::size_t size)
{
    state_->failed = state_->failed || !target_.Write(block.data(), size);
    return !state_->failed;
}

bool OverlappedSink::Finish()
{
    return !state_->failed;
}

bool OverlappedSink::Write(const char* data, std::size_t size)
{
    state_->failed = state_->failed || !target_.Write(data, size);
    return !state_->failed;
}

#endif
