// The programs' entry for a host without a file system (the browser page,
// built with Emscripten): the caller puts the input among the memory files
// (platform/memory_files.h), runs the converter or the preview with a
// command line, and takes the outputs from the memory files. What a run
// prints goes to standard output and standard error, as on the command
// line; the host shows them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "array_name.h"
#include "convert.h"
#include "preview_run.h"
#include "bitmap/bitmap.h"
#include "platform/memory_files.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define BMP332_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define BMP332_EXPORT
#endif

extern "C" {

// Puts `size` bytes at `path`, replacing the file there was.
BMP332_EXPORT void bmp332_put_file(const char* path, const char* bytes, std::size_t size)
{
    PutMemoryFile(path, std::string(bytes, size));
}

// The bytes of the file at `path` (null when there is none) and their
// count, valid until the next call that changes the files.
BMP332_EXPORT const char* bmp332_file_bytes(const char* path)
{
    const std::shared_ptr<const std::string> file = FindMemoryFile(path);
    return file != nullptr ? file->data() : nullptr;
}
BMP332_EXPORT std::size_t bmp332_file_size(const char* path)
{
    const std::shared_ptr<const std::string> file = FindMemoryFile(path);
    return file != nullptr ? file->size() : 0;
}

BMP332_EXPORT void bmp332_remove_file(const char* path)
{
    RemoveMemoryFile(path);
}
BMP332_EXPORT void bmp332_clear_files()
{
    ClearMemoryFiles();
}

// Runs bmp332 (program 0) or bmp332-preview (program 1) with the `count`
// arguments that follow the program's name, each ended by a NUL, one after
// another in `arguments`; returns the exit status.
BMP332_EXPORT int bmp332_run(int program, const char* arguments, int count)
{
    std::vector<std::string> words {program == 0 ? "bmp332" : "bmp332-preview"};
    for (int i = 0; i < count; ++i) {
        words.emplace_back(arguments);
        arguments += words.back().size() + 1;
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    return program == 0 ? RunConverter(argc, argv.data()) : RunPreview(argc, argv.data());
}

// The array name the page offers for a file of this name (ArrayNameFor),
// valid until the next call.
BMP332_EXPORT const char* bmp332_name_for(const char* fileName)
{
    static std::string name;
    name = ArrayNameFor(fileName);
    return name.c_str();
}

// The picture at `path` as the converter reads it, put at `out`: its width
// and height (32-bit little-endian each), then red, green, blue and alpha
// for each pixel, top row first. Returns 0 when it cannot be read (the
// converter's run says why).
BMP332_EXPORT int bmp332_decode(const char* path, const char* out)
{
    CBitmap image;
    if (!image.Load(path))
        return 0;
    image.SettleAlpha();
    const std::uint32_t width = image.Width(), height = image.Height();
    std::string bytes(8 + 4 * static_cast<std::size_t>(image.pixelCount), '\0');
    for (std::size_t k = 0; k < 4; ++k) {
        bytes[k] = static_cast<char>(width >> (8 * k));
        bytes[4 + k] = static_cast<char>(height >> (8 * k));
    }
    const std::size_t row = 4 * static_cast<std::size_t>(width);
    for (std::uint32_t y = 0; y < height && row > 0; ++y) {
        const std::uint32_t stored = image.IsTopDown() ? y : height - 1 - y;
        std::memcpy(&bytes[8 + row * y], image.pixels + row * stored, row);
    }
    PutMemoryFile(out, std::move(bytes));
    return 1;
}

}  // extern "C"
