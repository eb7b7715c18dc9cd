// The reader's cursor over a source that cannot seek: what it passes over
// is gone, what it was told to keep can be read again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bitmap/byte_reader.h"
#include "bmp_builder.h"
#include "platform/input_file.h"
#include "temp_dir.h"

namespace {

std::uint8_t PatternAt(std::size_t i)
{
    return static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
}

// A file the reader sees as a stream: one not read from its start, as
// standard input inherited part way through. The reader's offset 0 is the
// file's byte 1.
class StreamSource {
public:
    explicit StreamSource(std::size_t size)
    {
        Bytes bytes(size + 1);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i + 1] = PatternAt(i);
        if (!WriteFile(dir_ / "stream", bytes))
            return;
        file_ = std::fopen((dir_ / "stream").c_str(), "rb");
        if (file_ == nullptr)
            return;
        // Past the first byte with nothing buffered, as a descriptor
        // inherited part way through is.
        std::setvbuf(file_, nullptr, _IONBF, 0);
        std::fseek(file_, 1, SEEK_SET);
        input_.Adopt(file_);
    }
    ~StreamSource()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    bool ok() const { return file_ != nullptr && input_.IsStream(); }
    InputFile& input() { return input_; }

private:
    TempDir dir_;
    std::FILE* file_ = nullptr;
    InputFile input_;
};

bool MatchesPattern(const std::vector<std::uint8_t>& got, std::size_t from)
{
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != PatternAt(from + i))
            return false;
    }
    return true;
}

TEST(StreamReads, ALargeReadKeepsWhatItWasToldToKeepAndCountsWhatItPassed)
{
    // Reads larger than the buffer, which a file serves straight into the
    // caller's memory; then a seek back into the kept bytes, or on.
    const std::size_t large = 3 * ByteReader::kBufferSize + 17;
    const struct {
        const char* what;
        std::uint64_t keepFrom, keepTo;  // bytes kept
        std::uint64_t then;  // where the next read starts
        bool readable;
    } cases[] = {
        {"back to the start of the kept bytes", 1000, 150000, 1000, true},
        {"back inside them", 1000, 150000, 70000, true},
        {"on from where the read stopped", 0, 0, large, true},
        {"back to bytes before the kept ones", 1000, 150000, 999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamSource source(large + 4096);
        ASSERT_TRUE(source.ok());
        ByteReader in(source.input());
        if (c.keepTo > 0)
            in.KeepRange(c.keepFrom, c.keepTo);
        std::vector<std::uint8_t> first(large);
        ASSERT_EQ(in.Read(first.data(), first.size()), large);
        EXPECT_TRUE(MatchesPattern(first, 0));
        EXPECT_EQ(in.Position(), large);

        in.Seek(c.then);
        std::vector<std::uint8_t> next(1000);
        const std::size_t got = in.Read(next.data(), next.size());
        if (c.readable) {
            EXPECT_EQ(got, next.size());
            EXPECT_TRUE(MatchesPattern(next, static_cast<std::size_t>(c.then)));
            EXPECT_EQ(in.ReadError(), 0);
        } else {
            EXPECT_EQ(got, 0u);
            EXPECT_NE(in.ReadError(), 0);
        }
    }
}

}  // namespace
