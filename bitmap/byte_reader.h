// The bounded cursor the reader reads through: a buffered, position-tracking
// source of bytes, either an input file (platform/input_file.h) read in large
// blocks or a block of memory. Every read is bounded by what the source holds;
// a position past its end supplies no bytes.
//
// A file that cannot seek (a pipe, a FIFO, a terminal) is read as a stream:
// a seek forward reads and drops the bytes passed over, and a seek back is
// served from the bytes kept in memory, which are those before the offset
// given to Keep(). Such a source thus reads exactly as the same bytes would
// from a regular file, as long as no seek goes back past what was kept; one
// that does fails with ESPIPE.
#ifndef BMP332_BITMAP_BYTE_READER_H
#define BMP332_BITMAP_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/input_file.h"

class ByteReader {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    // Reads from an open input file, which stays owned by the caller.
    explicit ByteReader(InputFile& file);
    // Reads from memory that outlives the reader.
    ByteReader(const std::uint8_t* data, std::size_t size);

    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // The next byte, or -1 at the end of the source or after a read error.
    int Get()
    {
        if (cur_ != end_)
            return *cur_++;
        return Refill() ? *cur_++ : -1;
    }

    // The next n bytes, consumed, when they lie in the buffer already;
    // otherwise null and nothing is consumed (read them with Get or Read).
    const std::uint8_t* Take(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - cur_) < n)
            return nullptr;
        const std::uint8_t* p = cur_;
        cur_ += n;
        return p;
    }

    // The next n bytes where they lie in the buffer, or else copied into
    // `scratch` (n bytes of room); `got` says how many the source supplied.
    const std::uint8_t* ReadBlock(std::uint8_t* scratch, std::size_t n, std::size_t& got)
    {
        if (const std::uint8_t* p = Take(n)) {
            got = n;
            return p;
        }
        got = Read(scratch, n);
        return scratch;
    }

    // Copies up to n bytes to dst; returns how many the source supplied.
    std::size_t Read(std::uint8_t* dst, std::size_t n);

    // Moves to an absolute offset from the start of the source.
    void Seek(std::uint64_t offset);

    // Offset from the start of the source of the next byte to be read,
    // counting every byte consumed.
    std::uint64_t Position() const { return base_ + static_cast<std::uint64_t>(cur_ - begin_); }

    // Keeps the bytes before `offset` for later seeks back; only streams
    // need it, and only what has not been passed over yet can still be kept.
    void Keep(std::uint64_t offset);
    // Keeps the bytes [from, to) instead, and lets go of those before
    // `from`: what a seek back will read, and nothing else.
    void KeepRange(std::uint64_t from, std::uint64_t to);

    // errno of a failed read (or -1 if the library gave none); 0 if no read
    // failed. Reaching the end of the source is not a failure.
    int ReadError() const { return readError_; }

private:
    bool Refill();
    void SeekFile(std::uint64_t offset);
    void SeekStream(std::uint64_t offset);
    void KeepWindow();

    InputFile* file_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    const std::uint8_t* data_ = nullptr;  // memory source
    std::size_t size_ = 0;  // memory source size
    const std::uint8_t* begin_ = nullptr;  // window of bytes at offset base_
    const std::uint8_t* cur_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint64_t base_ = 0;
    bool exhausted_ = false;  // the file supplies no more bytes
    bool stream_ = false;  // the file cannot seek
    std::uint64_t consumed_ = 0;  // stream: bytes taken from the file so far
    std::uint64_t keepLimit_ = 0;  // stream: bytes before this are kept
    std::uint64_t keepFrom_ = 0;  // stream: ...from this one on
    std::vector<std::uint8_t> kept_;  // stream: the file's bytes from keepFrom_
    int readError_ = 0;
};

#endif
