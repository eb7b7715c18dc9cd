// Jobs run side by side on threads of their own and are waited for in the
// order they were started, so that their results can be used in that
// order. Without threads (or on one core) each job runs when it is started.
#ifndef BMP332_PLATFORM_ORDERED_WORK_H
#define BMP332_PLATFORM_ORDERED_WORK_H

#include <cstddef>
#include <functional>
#include <memory>

class OrderedWork {
public:
    // How many threads are worth starting here: none on one core or where
    // there are no threads, and at most `most`.
    static unsigned Threads(unsigned most);

    // With no threads, Start runs the job itself.
    explicit OrderedWork(unsigned threads);
    ~OrderedWork();  // waits for every job started
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Starts `job`; it must not throw.
    void Start(std::function<void()> job);
    // Waits for the oldest job started and not yet waited for.
    void WaitOldest();
    // Whether that job has ended, so that WaitOldest would not wait (false
    // when there is none).
    bool OldestDone() const;
    // Jobs started and not yet waited for.
    std::size_t Started() const { return started_ - waited_; }

private:
    struct State;
    static void Launch(State& s);  // one more thread
    std::unique_ptr<State> state_;
    std::size_t started_ = 0;
    std::size_t waited_ = 0;
};

#endif
