// The benchmark's PNG tools, on libpng alone:
//   bmp332_bench_png write <in.bmp> <out.png>   a 24-bit BMP as an RGB PNG
//                                              (libpng's default compression)
//   bmp332_bench_png read <in.png>             a minimal read loop: every row
//                                              decoded into one row buffer, as
//                                              8-bit RGBA, and dropped
// The read loop is the floor a PNG conversion is measured against.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/bmp_builder.h"

namespace {

// Copies the picture row by row from a BMP held whole in memory to a PNG, and returns the
// process's exit code. The input must hold uncompressed 24-bit pixels: the bit count and
// compression fields are not consulted.
int Write(const char* in, const char* out)
{
    const std::string bmp = ReadFile(in);
    // 54 bytes are the 14-byte file header and a 40-byte info header, so the fixed offsets read
    // below lie inside the string.
    if (bmp.size() < 54)
        return 1;
    // Each char goes through unsigned char first; where char is signed, a byte such as 0xFF would
    // otherwise widen to 0xFFFFFFFF and spoil the higher bytes.
    auto le32 = [&bmp](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 1])) << 8) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 2])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bmp[at + 3])) << 24);
    };
    const std::uint32_t offset = le32(10);
    const std::uint32_t width = le32(18);
    const std::int32_t height = static_cast<std::int32_t>(le32(22));
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels and a
    // stride of 16.
    const std::size_t stride = (std::size_t {width} * 3 + 3) / 4 * 4;
    std::FILE* file = std::fopen(out, "wb");
    if (file == nullptr)
        return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's default error handler jumps back here, so an error in a later png call closes the
    // file and returns 1.
    if (setjmp(png_jmpbuf(png))) {
        std::fclose(file);
        return 1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, rows, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t {width} * 3);
    for (std::uint32_t y = 0; y < rows; ++y) {
        // The BMP's rows run bottom up unless its height is negative.
        const std::uint32_t stored = height < 0 ? y : rows - 1 - y;
        const char* src = bmp.data() + offset + stored * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            // BMP stores blue, green, red and the PNG row wants red, green, blue, so the outer two
            // bytes swap.
            row[3 * x + 0] = static_cast<png_byte>(src[3 * x + 2]);
            row[3 * x + 1] = static_cast<png_byte>(src[3 * x + 1]);
            row[3 * x + 2] = static_cast<png_byte>(src[3 * x + 0]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so its result decides success.
    return std::fclose(file) == 0 ? 0 : 1;
}

int Read(const char* in)
{
    std::FILE* file = std::fopen(in, "rb");
    if (file == nullptr)
        return 1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fclose(file);
        return 1;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // The transformations must be requested between png_read_info and png_read_update_info.
    // Expanding turns palette and low-depth grey into 8-bit samples and a tRNS chunk into alpha;
    // the filler then gives pixels still without alpha an opaque 255.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Asked after the update, the row size is that of the transformed RGBA row, not of the row as
    // stored in the file.
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    // An interlaced picture takes 7 passes over all its rows, any other just 1.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "write") == 0)
        return Write(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "read") == 0)
        return Read(argv[2]);
    std::fprintf(stderr, "usage: bmp332_bench_png write <in.bmp> <out.png> | read <in.png>\n");
    return 2;
}
