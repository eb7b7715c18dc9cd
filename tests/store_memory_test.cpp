// The memory of the pixel store from the operating system's back end (large
// pages on Linux, the C library's allocator elsewhere), on every system the
// unit tests run on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "bitmap/pixel_store.h"
#include "platform/store_memory.h"

namespace fs = std::filesystem;

namespace {

// Whether any byte of [begin, begin + size) lies in a mapping of this
// process, from /proc/self/maps.
bool Mapped(const void* begin, std::size_t size)
{
    std::ifstream maps("/proc/self/maps");
    const auto lo = reinterpret_cast<std::uintptr_t>(begin), hi = lo + size;
    std::string line;
    while (std::getline(maps, line)) {
        const auto from = static_cast<std::uintptr_t>(std::stoull(line.substr(0, line.find('-')), nullptr, 16));
        const auto to = static_cast<std::uintptr_t>(std::stoull(line.substr(line.find('-') + 1), nullptr, 16));
        if (from < hi && lo < to)
            return true;
    }
    return false;
}

TEST(StoreMemory, LargeStoresAreZeroedAndReleasedWholeAsSmallOnes)
{
    // Sizes on both sides of the 4 MiB at which large pages take over, the
    // threshold itself included.
    const StoreAllocator allocator = PlatformStoreAllocator();
    for (std::size_t bytes : {std::size_t {16}, (std::size_t {4} << 20) - 1, std::size_t {4} << 20,
                              (std::size_t {4} << 20) + 1, std::size_t {5} << 20, (std::size_t {8} << 20) + 12}) {
        PixelStore store;
        ASSERT_TRUE(store.Allocate(allocator, bytes));
        std::uint8_t* p = store.data();
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < bytes; i += 997)
            nonZero += p[i] != 0;
        EXPECT_EQ(nonZero + (p[bytes - 1] != 0), 0u) << bytes;
        p[0] = 1;
        p[bytes - 1] = 1;
        store.Release();
        EXPECT_EQ(store.data(), nullptr);
        // A large block goes back to the system whole: no page of it stays
        // mapped (the C library maps and unmaps blocks this large, too).
        if (bytes >= (std::size_t {4} << 20) && fs::exists("/proc/self/maps")) {
            EXPECT_FALSE(Mapped(p, bytes)) << bytes;
        }
    }
}

}  // namespace
