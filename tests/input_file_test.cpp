// Reads at an offset, which threads make side by side: each gets the bytes
// the file holds there, whatever the others read, and Read after a Seek
// still reads from where it was sent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bmp_builder.h"
#include "platform/input_file.h"
#include "platform/ordered_work.h"
#include "temp_dir.h"

namespace {

std::uint8_t ByteAt(std::uint64_t i)
{
    return static_cast<std::uint8_t>((i * 2654435761u) >> 13);
}

TEST(InputFile, ReadsAtOffsetsGetTheBytesThereFromSeveralThreadsAtOnce)
{
    TempDir dir;
    constexpr std::size_t size = (std::size_t {1} << 20) + 123;
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = ByteAt(i);
    ASSERT_TRUE(WriteFile(dir / "in", bytes));
    InputFile file;
    ASSERT_TRUE(file.Open(dir / "in"));

    // Offsets and lengths: from the start, across the end, at the end,
    // past it, empty; then pieces spread over the file.
    struct Piece {
        std::uint64_t at;
        std::size_t n;
    };
    std::vector<Piece> pieces = {{0, 1000}, {size - 10, 100}, {size, 5}, {size + 4096, 7}, {77, 0}, {0, size}};
    std::uint32_t seed = 5;
    for (int k = 0; k < 200; ++k) {
        seed = seed * 1664525u + 1013904223u;
        pieces.push_back({seed % size, (seed >> 7) % 300000});
    }
    // Four jobs at once (on one thread each where there are threads), each
    // reading every piece.
    std::atomic<int> wrong {0};
    {
        OrderedWork work(4);
        for (int job = 0; job < 4; ++job) {
            work.Start([&file, &pieces, &wrong, job]() {
                std::vector<std::uint8_t> into;
                for (std::size_t k = 0; k < pieces.size(); ++k) {
                    const Piece& p = pieces[(k * 7 + static_cast<std::size_t>(job) * 13) % pieces.size()];
                    into.assign(p.n + 1, 0xAA);
                    int error = -5;
                    const std::size_t got = file.ReadAt(p.at, into.data(), p.n, error);
                    const std::size_t expected =
                        p.at >= size ? 0 : std::min<std::size_t>(p.n, static_cast<std::size_t>(size - p.at));
                    bool right = error == 0 && got == expected && into[p.n] == 0xAA;
                    for (std::size_t i = 0; right && i < got; ++i)
                        right = into[i] == ByteAt(p.at + i);
                    if (!right)
                        ++wrong;
                }
            });
        }
    }
    EXPECT_EQ(wrong.load(), 0);

    // Read reads from where Seek sent it.
    ASSERT_TRUE(file.Seek(100000));
    std::uint8_t next[16] = {};
    ASSERT_EQ(file.Read(next, sizeof next), sizeof next);
    for (std::size_t i = 0; i < sizeof next; ++i)
        EXPECT_EQ(next[i], ByteAt(100000 + i)) << i;
    EXPECT_EQ(file.ReadError(), 0);
}

TEST(InputFile, AReadAtAnOffsetThatFailsSaysWhy)
{
    // A file open for writing only.
    TempDir dir;
    std::FILE* out = std::fopen((dir / "out").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite("abcdef", 1, 6, out), 6u);
    ASSERT_EQ(std::fflush(out), 0);
    InputFile file;
    file.Adopt(out);
    std::uint8_t into[4];
    int error = 0;
    EXPECT_EQ(file.ReadAt(1, into, sizeof into, error), 0u);
    EXPECT_NE(error, 0);
    std::fclose(out);
}

}  // namespace
