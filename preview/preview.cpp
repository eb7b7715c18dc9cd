#include "preview.h"

#include <cctype>
#include <cstdlib>

#include "bitmap/endian.h"

namespace {

// The elements between the array's braces, as numbers.
bool ReadElements(const std::string& text, std::vector<std::uint64_t>& values, std::string& why)
{
    const std::size_t decl = text.find("const unsigned char ");
    const std::size_t open = decl == std::string::npos ? decl : text.find("[] = {", decl);
    if (open == std::string::npos) {
        why = "no \"const unsigned char NAME[] = {\" declaration";
        return false;
    }
    std::size_t i = open + 6;
    for (;;) {
        while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ','))
            ++i;
        if (i >= text.size()) {
            why = "the array has no closing brace";
            return false;
        }
        if (text[i] == '}')
            return true;
        std::size_t end = i;
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string token = text.substr(i, end - i);
        char* stop = nullptr;
        const unsigned long long v = token.empty() ? 0 : std::strtoull(token.c_str(), &stop, 0);
        if (token.empty() || *stop != '\0' || v > 0xFFFFFFFFull) {
            why = "element " + std::to_string(values.size() + 1) + " is not a number: \"" +
                  text.substr(i, std::min<std::size_t>(16, text.size() - i)) + "\"";
            return false;
        }
        values.push_back(v);
        i = end;
    }
}

}  // namespace

bool ParseHeader(const std::string& text, Rgb332Image& image, std::string& why)
{
    std::vector<std::uint64_t> values;
    if (!ReadElements(text, values, why))
        return false;
    if (values.size() < 3) {
        why = "the array has no prologue (bits, height, width)";
        return false;
    }
    if (values[0] != 8) {
        why = "the prologue gives " + std::to_string(values[0]) + " bits per pixel, not 8";
        return false;
    }
    const std::uint64_t height = values[1];
    const std::uint64_t width = values[2];
    if (values.size() - 3 != width * height) {
        why = "the prologue announces " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels but the array holds " + std::to_string(values.size() - 3);
        return false;
    }
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.clear();
    image.pixels.reserve(values.size() - 3);
    for (std::size_t k = 3; k < values.size(); ++k) {
        if (values[k] > 255) {
            why = "pixel " + std::to_string(k - 3) + " is " + std::to_string(values[k]) + ", not a byte";
            return false;
        }
        image.pixels.push_back(static_cast<std::uint8_t>(values[k]));
    }
    return true;
}

void ExpandRgb332(std::uint8_t v, std::uint8_t rgb[3])
{
    const unsigned r = v >> 5;
    const unsigned g = (v >> 2) & 7u;
    const unsigned b = v & 3u;
    rgb[0] = static_cast<std::uint8_t>((r << 5) | (r << 2) | (r >> 1));
    rgb[1] = static_cast<std::uint8_t>((g << 5) | (g << 2) | (g >> 1));
    rgb[2] = static_cast<std::uint8_t>(b * 0x55u);
}

std::vector<std::uint8_t> PreviewBmp(const Rgb332Image& image)
{
    const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
    const std::size_t dataSize = stride * image.height;
    std::vector<std::uint8_t> out(14 + 40 + dataSize, 0);
    std::uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    WriteLE32(p + 2, static_cast<std::uint32_t>(out.size()));
    WriteLE32(p + 10, 14 + 40);
    WriteLE32(p + 14, 40);
    WriteLE32(p + 18, image.width);
    WriteLE32(p + 22, image.height);
    WriteLE16(p + 26, 1);
    WriteLE16(p + 28, 24);
    WriteLE32(p + 34, static_cast<std::uint32_t>(dataSize));
    WriteLE32(p + 38, 2835);
    WriteLE32(p + 42, 2835);
    for (std::uint32_t row = 0; row < image.height; ++row) {
        // File row 0 is the bottom of the picture.
        const std::uint8_t* src = image.pixels.data() + static_cast<std::size_t>(image.height - 1 - row) * image.width;
        std::uint8_t* dst = p + 54 + static_cast<std::size_t>(row) * stride;
        for (std::uint32_t c = 0; c < image.width; ++c) {
            std::uint8_t rgb[3];
            ExpandRgb332(src[c], rgb);
            dst[3 * c + 0] = rgb[2];
            dst[3 * c + 1] = rgb[1];
            dst[3 * c + 2] = rgb[0];
        }
    }
    return out;
}
