// The I/O floor of one conversion, as the converter does its I/O: read the
// input to nowhere, then write a new file of the output's size in blocks of
// 4 MiB beside the target and rename it over the target, as the converter
// replaces a header.   bmp332_io_floor <input> <output-size> <target>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <input> <output-size> <target>\n", argv[0]);
        return 2;
    }
    // Blocks of 4 MiB, or of the output's size where that is smaller (and
    // at least 64 KiB), so that a small file costs no large buffer.
    constexpr unsigned long long kBlock = 4 << 20;
    unsigned long long left = std::strtoull(argv[2], nullptr, 10);
    const std::size_t size = static_cast<std::size_t>(left < kBlock ? (left > 65536 ? left : 65536) : kBlock);
    std::vector<char> block(size, ' ');
    const int in = open(argv[1], O_RDONLY);
    if (in < 0)
        return 1;
    while (read(in, block.data(), size) > 0) { }
    close(in);
    const std::string temporary = std::string(argv[3]) + ".floor-tmp";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        return 1;
    while (left > 0) {
        const std::size_t n = left < size ? static_cast<std::size_t>(left) : size;
        if (write(out, block.data(), n) != static_cast<ssize_t>(n))
            return 1;
        left -= n;
    }
    if (close(out) != 0 || std::rename(temporary.c_str(), argv[3]) != 0)
        return 1;
    return 0;
}
