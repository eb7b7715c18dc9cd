// The outputs of one run, written as one: every output is opened, written
// and sealed (flushed, closed, given its owner, mode and name) before any is
// put in place, and then all are placed one after the other with the
// cleanup signals held across every rename, so that a failure or a stop
// leaves every target as it was, or all of them new. Standard output cannot
// wait, since what reads it may act on it at once (a compiler reading a
// definition includes its declaration): the sealed outputs before it are
// placed before it is written.
#ifndef BMP332_PLATFORM_OUTPUT_TRANSACTION_H
#define BMP332_PLATFORM_OUTPUT_TRANSACTION_H

#include <cstddef>
#include <memory>
#include <vector>

#include "byte_sink.h"
#include "errors.h"
#include "output_file.h"
#include "overlapped_sink.h"

class OutputTransaction {
public:
    explicit OutputTransaction(std::vector<OutputTarget> targets);
    ~OutputTransaction();  // abandons every output not placed
    OutputTransaction(const OutputTransaction&) = delete;
    OutputTransaction& operator=(const OutputTransaction&) = delete;

    // Opens every output, in order; false at the first that cannot be.
    bool Open();
    // The sink of output i, to write it into; null when the transaction
    // has failed. Where a second core can, its blocks are written while
    // the next are made (overlapped_sink.h).
    ByteSink* Begin(std::size_t i);
    // Seals output i once it is written. `own` is the writer's own error
    // (memory that ran out), or none.
    bool End(std::size_t i, const Error& own = Error {});
    // Places every sealed output, in order.
    bool Commit();

    // Which output failed, and why.
    std::size_t FailedOutput() const { return failed_; }
    const Error& error() const { return error_; }

private:
    bool Fail(std::size_t i, const Error& error);
    bool PlaceSealed(std::size_t upTo);

    std::vector<OutputTarget> targets_;
    std::vector<std::unique_ptr<OutputFile>> files_;
    // The output being written, when its writing overlaps; it goes before
    // the files it writes.
    std::unique_ptr<OverlappedSink> overlapped_;
    std::vector<bool> sealed_;
    std::size_t placed_ = 0;  // outputs before this one are in place
    std::size_t failed_ = 0;
    Error error_;
};

#endif
