#include "byte_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

ByteReader::ByteReader(InputFile& file)
    : file_(&file)
    , buffer_(kBufferSize)
{
    begin_ = cur_ = end_ = buffer_.data();
    stream_ = file.IsStream();
}

ByteReader::ByteReader(const std::uint8_t* data, std::size_t size)
    : data_(data)
    , size_(size)
{
    begin_ = cur_ = data_;
    end_ = data_ + size_;
}

void ByteReader::KeepWindow()
{
    // The window holds the file's bytes [base_, consumed_); those of them
    // below the keep limit that are not kept yet join the kept bytes, which
    // run on from keepFrom_ without a gap.
    const std::uint64_t have = keepFrom_ + kept_.size();
    const std::uint64_t upTo = std::min(keepLimit_, consumed_);
    if (upTo <= have || base_ > have)
        return;
    if (begin_ != buffer_.data())
        return;  // the window is the kept bytes themselves
    try {
        kept_.insert(kept_.end(), begin_ + (have - base_), begin_ + (upTo - base_));
    } catch (const std::bad_alloc&) {
        readError_ = ENOMEM;
        exhausted_ = true;
    }
}

void ByteReader::Keep(std::uint64_t offset)
{
    if (!stream_ || offset <= keepLimit_)
        return;
    keepLimit_ = offset;
    KeepWindow();
}

void ByteReader::KeepRange(std::uint64_t from, std::uint64_t to)
{
    if (!stream_ || begin_ != buffer_.data())
        return;  // a file seeks; kept bytes in use as the window stay
    if (from > keepFrom_) {
        const std::uint64_t drop = std::min<std::uint64_t>(from - keepFrom_, kept_.size());
        kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
        if (kept_.empty())
            kept_.shrink_to_fit();
        keepFrom_ = from;
    }
    keepLimit_ = std::max(to, from);
    KeepWindow();
}

bool ByteReader::Refill()
{
    if (file_ == nullptr || exhausted_)
        return false;
    const std::uint64_t next = base_ + static_cast<std::uint64_t>(end_ - begin_);
    if (stream_ && next != consumed_) {
        // The window was the kept bytes, and the file has moved on past
        // bytes that were not kept: they cannot be read again.
        readError_ = ESPIPE;
        exhausted_ = true;
        return false;
    }
    base_ = next;
    begin_ = cur_ = end_ = buffer_.data();
    const std::size_t got = file_->Read(buffer_.data(), buffer_.size());
    if (got == 0) {
        if (file_->ReadError() != 0)
            readError_ = file_->ReadError();
        exhausted_ = true;
        return false;
    }
    end_ = begin_ + got;
    if (stream_) {
        consumed_ += got;
        KeepWindow();
    }
    return true;
}

std::size_t ByteReader::Read(std::uint8_t* dst, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const std::size_t inWindow = static_cast<std::size_t>(end_ - cur_);
        if (inWindow > 0) {
            const std::size_t take = std::min(inWindow, n - done);
            std::memcpy(dst + done, cur_, take);
            cur_ += take;
            done += take;
            continue;
        }
        if (file_ == nullptr || exhausted_)
            break;
        if (n - done >= buffer_.size() && !stream_) {
            // A large request goes straight into the caller's memory.
            base_ += static_cast<std::uint64_t>(end_ - begin_);
            begin_ = cur_ = end_ = buffer_.data();
            const std::size_t want = n - done;
            const std::size_t got = file_->Read(dst + done, want);
            base_ += got;
            done += got;
            if (got < want) {
                if (file_->ReadError() != 0)
                    readError_ = file_->ReadError();
                exhausted_ = true;
            }
            break;
        }
        if (!Refill())
            break;
    }
    return done;
}

void ByteReader::Seek(std::uint64_t offset)
{
    const std::uint64_t windowSize = static_cast<std::uint64_t>(end_ - begin_);
    if (offset >= base_ && offset - base_ <= windowSize) {
        cur_ = begin_ + (offset - base_);
        return;
    }
    if (file_ == nullptr) {
        // Memory: a window over all of it, or an empty one past its end.
        if (offset <= size_) {
            begin_ = data_;
            end_ = data_ + size_;
            cur_ = data_ + offset;
            base_ = 0;
        } else {
            begin_ = cur_ = end_ = data_ + size_;
            base_ = offset;
        }
        return;
    }
    if (stream_)
        SeekStream(offset);
    else
        SeekFile(offset);
}

void ByteReader::SeekStream(std::uint64_t offset)
{
    if (offset >= keepFrom_ && offset - keepFrom_ < kept_.size()) {
        // Back into the kept bytes: they are the window until they run
        // out, then the file goes on where it is.
        begin_ = kept_.data();
        end_ = begin_ + kept_.size();
        cur_ = begin_ + (offset - keepFrom_);
        base_ = keepFrom_;
        return;
    }
    if (offset < consumed_) {
        readError_ = ESPIPE;  // passed over and not kept
        exhausted_ = true;
        begin_ = cur_ = end_ = buffer_.data();
        base_ = offset;
        return;
    }
    // Forward: read and drop what lies before the offset.
    if (begin_ != buffer_.data()) {
        begin_ = cur_ = end_ = buffer_.data();
        base_ = consumed_;
    }
    while (consumed_ <= offset && !exhausted_) {
        cur_ = end_;
        if (!Refill())
            break;
    }
    if (offset >= base_ && offset - base_ <= static_cast<std::uint64_t>(end_ - begin_)) {
        cur_ = begin_ + (offset - base_);
    } else {
        begin_ = cur_ = end_ = buffer_.data();
        base_ = offset;  // past the end: no bytes
        exhausted_ = true;
    }
}

void ByteReader::SeekFile(std::uint64_t offset)
{
    begin_ = cur_ = end_ = buffer_.data();
    base_ = offset;
    // An unreachable offset supplies no bytes.
    exhausted_ = !file_->Seek(offset);
}
