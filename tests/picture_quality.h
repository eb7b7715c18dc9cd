// How close the picture a 3-3-2 display shows comes to its source: both
// blurred by a Gaussian (sigma 2 pixels, as the eye sees fine dither from a
// distance), then the mean absolute difference per channel. Shared by the
// dithering tests and the quality figures of bench/dither_quality.
#ifndef BMP332_TESTS_PICTURE_QUALITY_H
#define BMP332_TESTS_PICTURE_QUALITY_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

// A picture in display order (top row first), 3 bytes a pixel: red, green,
// blue.
struct RgbPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// The colour a display shows for a 3-3-2 code.
inline void ShownColour(std::uint8_t code, std::uint8_t out[3])
{
    const unsigned r = code >> 5, g = (code >> 2) & 7, b = code & 3;
    out[0] = static_cast<std::uint8_t>((r << 5) | (r << 2) | (r >> 1));
    out[1] = static_cast<std::uint8_t>((g << 5) | (g << 2) | (g >> 1));
    out[2] = static_cast<std::uint8_t>(b * 0x55);
}

inline RgbPicture Shown(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& codes)
{
    RgbPicture p {width, height, std::vector<std::uint8_t>(codes.size() * 3)};
    for (std::size_t i = 0; i < codes.size(); ++i)
        ShownColour(codes[i], &p.rgb[3 * i]);
    return p;
}

// One pass of a separable blur along x (alongX) or y, edges clamped.
inline std::vector<double> BlurPass(const std::vector<double>& in, int w, int h, const std::vector<double>& kernel,
                                    bool alongX)
{
    const int radius = static_cast<int>(kernel.size() / 2);
    auto clampTo = [](int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); };
    std::vector<double> out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int xx = alongX ? clampTo(x + i, w) : x, yy = alongX ? y : clampTo(y + i, h);
                    s += kernel[static_cast<std::size_t>(i + radius)] *
                         in[static_cast<std::size_t>((yy * w + xx) * 3 + c)];
                }
                out[static_cast<std::size_t>((y * w + x) * 3 + c)] = s;
            }
    return out;
}

// A Gaussian blur of the picture.
inline std::vector<double> Blurred(const RgbPicture& p, double sigma = 2.0)
{
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel;
    double total = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel.push_back(std::exp(-(i * i) / (2 * sigma * sigma)));
        total += kernel.back();
    }
    for (double& k : kernel)
        k /= total;
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    const std::vector<double> values(p.rgb.begin(), p.rgb.end());
    return BlurPass(BlurPass(values, w, h, kernel, true), w, h, kernel, false);
}

// Mean absolute difference per channel of the two pictures, blurred.
inline double BlurredError(const RgbPicture& a, const RgbPicture& b)
{
    const std::vector<double> x = Blurred(a), y = Blurred(b);
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += std::abs(x[i] - y[i]);
    return x.empty() ? 0 : sum / static_cast<double>(x.size());
}

#endif
