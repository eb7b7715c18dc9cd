// libFuzzer target: arbitrary text through the preview's header parser.
// An input is a header and, after the first form feed, the declaration it
// includes (whatever name it includes it by), so that definitions and
// their declarations are mutated together.
#include <cstddef>
#include <cstdint>
#include <string>

#include "preview/preview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Bounded time and memory per input.
    if (size > (std::size_t {1} << 20))
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\f');
    const std::string header = input.substr(0, split);
    const std::string declaration = split == std::string::npos ? std::string() : input.substr(split + 1);
    auto readInclude = [&](const std::string&, std::string& text, std::string& why) {
        if (split == std::string::npos) {
            why = "no declaration";
            return false;
        }
        text = declaration;
        return true;
    };
    Rgb332Image image;
    std::string why;
    if (!ParseHeader(header, readInclude, image, why)) {
        if (why.empty())
            __builtin_trap();  // every refusal says why
        return 0;
    }
    // What was accepted is a picture a BMP can hold, its pixels all there.
    const std::uint64_t count = std::uint64_t {image.width} * image.height;
    if (image.pixels.size() != count || image.width > 0x7FFFFFFF || image.height > 0x7FFFFFFF)
        __builtin_trap();
    if (count <= (std::uint64_t {1} << 18)) {
        const std::uint64_t stride = (std::uint64_t {image.width} * 3 + 3) / 4 * 4;
        if (PreviewBmp(image).size() != 54 + stride * image.height)
            __builtin_trap();
    }
    return 0;
}
