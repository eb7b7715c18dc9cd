// Writing on a thread of its own: every byte in order, the failure of the
// sink under it reported, and nothing written after the end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/overlapped_sink.h"

namespace {

// A sink that takes its time and can be made to fail at its n-th write.
class SlowSink final : public ByteSink {
public:
    explicit SlowSink(int failAt = -1)
        : failAt_(failAt)
    {
    }
    bool Write(const char* data, std::size_t size) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (writes_++ == failAt_)
            return false;
        text.append(data, size);
        return true;
    }
    std::string text;

private:
    int failAt_;
    int writes_ = 0;
};

std::vector<char> Block(std::size_t size, char first)
{
    std::vector<char> block(size);
    for (std::size_t i = 0; i < size; ++i)
        block[i] = static_cast<char>(first + static_cast<char>(i % 7));
    return block;
}

TEST(OverlappedSink, BlocksAndWritesArriveInTheOrderGivenAndWrittenBlocksComeBack)
{
    SlowSink target;
    std::string expected;
    std::size_t reused = 0;
    {
        OverlappedSink sink(target);
        for (int k = 0; k < 20; ++k) {
            std::vector<char> block = Block(64, static_cast<char>('a' + k));
            const std::size_t used = static_cast<std::size_t>(10 + k);
            expected.append(block.data(), used);
            ASSERT_TRUE(sink.Hand(block, used));
            // The block left in place is one written before (the sink
            // never makes one), or an empty one.
            EXPECT_TRUE(block.empty() || block.size() == 64u) << block.size();
            reused += block.size() == 64u;
            if (k % 5 == 4) {
                ASSERT_TRUE(sink.Write("|", 1));
                expected += '|';
            }
        }
        EXPECT_TRUE(sink.Finish());
        EXPECT_EQ(target.text, expected) << "Finish returned before every block was written";
    }
    EXPECT_EQ(target.text, expected);
    EXPECT_GT(reused, 0u) << "no block written came back to be filled again";
}

TEST(OverlappedSink, AFailureUnderItFailsEveryCallAfterIt)
{
    for (int failAt : {0, 3}) {
        SCOPED_TRACE(failAt);
        SlowSink target(failAt);
        OverlappedSink sink(target);
        bool refused = false;
        for (int k = 0; k < 50 && !refused; ++k) {
            std::vector<char> block = Block(16, 'x');
            refused = !sink.Hand(block, 16);
        }
        EXPECT_FALSE(sink.Finish());
        EXPECT_FALSE(sink.Write("y", 1));
        if (OverlappedSink::Available()) {
            EXPECT_TRUE(refused) << "blocks were taken after the failure was known";
        }
        EXPECT_EQ(target.text.size(), static_cast<std::size_t>(16 * failAt));
    }
}

}  // namespace
