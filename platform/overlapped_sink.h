// Writing overlapped with the work that makes the bytes: the blocks handed
// to this sink are written to the sink under it by a thread of its own,
// one after the other in order, while the next block is being filled. A
// failure of the sink under it is the failure of every call after it.
#ifndef BMP332_PLATFORM_OVERLAPPED_SINK_H
#define BMP332_PLATFORM_OVERLAPPED_SINK_H

#include <cstddef>
#include <memory>
#include <vector>

#include "byte_sink.h"

class OverlappedSink final : public ByteSink {
public:
    // Whether writing can overlap here: threads, and a second core for them
    // (on one core a thread only costs).
    static bool Available();

    explicit OverlappedSink(ByteSink& target);
    ~OverlappedSink();  // waits for the block being written
    OverlappedSink(const OverlappedSink&) = delete;
    OverlappedSink& operator=(const OverlappedSink&) = delete;

    // Written after every block handed before it.
    bool Write(const char* data, std::size_t size) override;
    // Keeps the block for the thread and leaves one written before, or an
    // empty one.
    bool Hand(std::vector<char>& block, std::size_t size) override;
    // Waits until every block is written; false when one could not be.
    bool Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
    ByteSink& target_;
};

#endif
