// Where written bytes go: an output file, or memory. The header writer
// writes into the sinks it is handed and never opens a file itself.
#ifndef BMP332_PLATFORM_BYTE_SINK_H
#define BMP332_PLATFORM_BYTE_SINK_H

#include <cstddef>
#include <string>
#include <vector>

class ByteSink {
public:
    // Takes `size` bytes; false once the sink has failed (it then takes no
    // more, and its owner knows why).
    virtual bool Write(const char* data, std::size_t size) = 0;
    // Takes the first `size` bytes of `block`. A sink that writes on
    // another thread keeps the block itself and leaves another in its
    // place: one it has written, or an empty one while it has none, so
    // that the caller's thread makes its room where it needs it. This one
    // writes the bytes and leaves the block.
    virtual bool Hand(std::vector<char>& block, std::size_t size) { return Write(block.data(), size); }

protected:
    ByteSink() = default;
    ~ByteSink() = default;
    ByteSink(const ByteSink&) = default;
    ByteSink& operator=(const ByteSink&) = default;
};

// The memory back end: every byte appended to a string.
class StringSink final : public ByteSink {
public:
    explicit StringSink(std::string& text)
        : text_(text)
    {
    }
    bool Write(const char* data, std::size_t size) override
    {
        text_.append(data, size);
        return true;
    }

private:
    std::string& text_;
};

#endif
