// Hostile files cost bounded memory and time.
#include <gtest/gtest.h>

#include <chrono>

#include "test_image.h"

namespace {

// A picture one pixel wide and 300 million rows high: a store of 1.2 GB
// that is reserved but never touched, since the streams below store nothing.
BmpFile TallRle(const Bytes& stream)
{
    BmpFile f(1, 300000000, 8);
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

TEST(Resources, MillionsOfRleCommandsTakeTimeLinearInTheFileSize)
{
    struct Case { const char* stream; Bytes command; } cases[] = {
        {"deltas down", {0, 2, 0, 255}},
        {"deltas right", {0, 2, 255, 0}},
        {"ends of line", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        const Bytes file = TallRle(Repeat(c.command, 1000000)).Build();
        CBitmap image;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(LoadBytes(image, file)) << Describe(image.error);
        const auto took = std::chrono::steady_clock::now() - start;
        // Linear work is a few milliseconds; anything per row or per pixel
        // passed over would take minutes.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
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
