#include "overlapped_sink.h"

#include <utility>

#ifdef BMP332_WRITER_THREAD
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Blocks handed and not written yet, at most: enough that the thread finds
// the next block waiting when it has written one, rather than waiting for
// the thread that fills them to be woken.
constexpr std::size_t kQueued = 8;
// A thread that waits for room in a full queue goes on once the queue is
// down to this many blocks, not at every block written.
constexpr std::size_t kRefill = kQueued / 2;
// It looks at the queue this often, rather than being woken by the writing
// thread: the thread woken is often put on the waker's core, where it keeps
// the writing thread from writing while it fills the queue. The writing
// thread wakes it only when the queue is down to kLow blocks, where a timer
// is coarser than this.
constexpr std::chrono::microseconds kLook {100};
constexpr std::size_t kLow = 1;

}  // namespace

struct OverlappedSink::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<std::vector<char>, std::size_t>> queued;  // blocks and their sizes, in order
    std::vector<std::vector<char>> spare;  // blocks written, to be filled again
    bool writing = false;  // the thread is writing a block
    bool waitingForRoom = false;  // a thread waits for the queue to go down
    bool waitingForEnd = false;  // a thread waits for the last block to be written
    bool failed = false;
    bool stop = false;
    std::thread thread;  // not joinable where it could not be started: blocks are written as handed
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
    auto write = [&s, &target]() {
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            s.changed.wait(lock, [&s]() { return !s.queued.empty() || s.stop; });
            if (s.queued.empty())
                return;
            std::pair<std::vector<char>, std::size_t> block = std::move(s.queued.front());
            s.queued.pop_front();
            s.writing = true;
            lock.unlock();
            const bool written = s.failed ? false : target.Write(block.first.data(), block.second);
            lock.lock();
            s.spare.push_back(std::move(block.first));
            s.writing = false;
            s.failed = s.failed || !written;
            const bool room = s.waitingForRoom && (s.queued.size() <= kLow || s.failed);
            const bool end = s.waitingForEnd && (s.queued.empty() || s.failed);
            if (room || end) {
                s.waitingForRoom = s.waitingForRoom && !room;
                s.waitingForEnd = s.waitingForEnd && !end;
                s.changed.notify_all();
            }
        }
    };
    // A system that cannot start another thread (a limit on processes,
    // say) has every block written as it is handed.
    try {
        s.thread = std::thread(write);
    } catch (const std::exception&) {
    }
}

OverlappedSink::~OverlappedSink()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stop = true;
    }
    state_->changed.notify_all();
    if (state_->thread.joinable())
        state_->thread.join();
}

bool OverlappedSink::Hand(std::vector<char>& block, std::size_t size)
{
    State& s = *state_;
    if (!s.thread.joinable()) {
        s.failed = s.failed || !target_.Write(block.data(), size);
        return !s.failed;
    }
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.queued.size() >= kQueued && !s.failed) {
            const auto room = [&s]() { return s.queued.size() <= kRefill || s.failed; };
            while (!room()) {
                s.waitingForRoom = true;
                s.changed.wait_for(lock, kLook, room);
            }
            s.waitingForRoom = false;
        }
        if (s.failed)
            return false;
        std::vector<char> free;
        if (!s.spare.empty()) {
            free = std::move(s.spare.back());
            s.spare.pop_back();
        }
        s.queued.emplace_back(std::move(block), size);
        block = std::move(free);
    }
    s.changed.notify_all();
    return true;
}

bool OverlappedSink::Finish()
{
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait(lock, [&s]() {
        s.waitingForEnd = true;
        return (s.queued.empty() || s.failed) && !s.writing;
    });
    s.waitingForEnd = false;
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
