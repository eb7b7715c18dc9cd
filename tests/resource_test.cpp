// Hostile files cost bounded memory and time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "test_image.h"

namespace {

// The streams below move over a picture and store nothing, so the picture
// may be huge while its store is not: this allocator gives the same small
// block whatever is asked. (A decoder that stored into it far out would
// crash the test, which is what it should do then.)
alignas(16) std::uint8_t gTinyStore[4096];

StoreMemory TinyStore(std::size_t)
{
    std::memset(gTinyStore, 0, sizeof gTinyStore);
    return StoreMemory {gTinyStore, sizeof gTinyStore, [](void*, std::size_t) {}};
}

BmpFile RleFile(std::int32_t width, std::int32_t height, const Bytes& stream)
{
    BmpFile f(width, height, 8);
    f.compression = 1;
    f.palette = MakePalette(std::vector<std::uint32_t>(256, 0x808080));
    f.pixelData = stream;
    return f;
}

Bytes Repeat(const Bytes& command, std::size_t times)
{
    Bytes out;
    out.reserve(command.size() * times + 2);
    for (std::size_t i = 0; i < times; ++i)
        out.insert(out.end(), command.begin(), command.end());
    return out;
}

// The fastest of three decodes of the file, in seconds.
double DecodeSeconds(const Bytes& file)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        CBitmap image;
        image.storeAllocator = StoreAllocator {TinyStore};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(LoadBytes(image, file)) << Describe(image.error);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

TEST(Resources, RleCommandsCostTheSameWhateverThePictureTheyPassOver)
{
    // A million commands that each pass over 255 rows or columns of a
    // picture of 300 million rows, against the same number of commands
    // that move nowhere on a small picture: the work is reading the
    // commands, so the two take about as long. A decoder that visited the
    // rows or pixels passed over would take hundreds of times longer,
    // however fast the machine (or slow the sanitizers).
    const double baseline = DecodeSeconds(RleFile(4, 4, Repeat({0, 2, 0, 0}, 1000000)).Build());
    struct Case {
        const char* stream;
        Bytes command;
    } cases[] = {
        {"deltas down", {0, 2, 0, 255}},
        {"deltas right", {0, 2, 255, 0}},
        {"ends of line", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        const double took = DecodeSeconds(RleFile(1, 300000000, Repeat(c.command, 1000000)).Build());
        EXPECT_LT(took, 20 * baseline + 0.05) << took << " s against " << baseline << " s";
    }
}

TEST(Resources, TinyFileOverThePixelLimitIsRefusedWithoutAllocating)
{
    BmpFile f(100000, -90000, 24);
    const Bytes file = f.Build();
    ASSERT_LT(file.size(), 100u);
    CBitmap image;
    EXPECT_FALSE(LoadBytes(image, file));
    EXPECT_EQ(image.error.code, ErrorCode::TooLarge);
    EXPECT_EQ(image.error.width, 100000u);
    EXPECT_EQ(image.error.height, 90000u);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.pixelCount, 0);
}

}  // namespace
