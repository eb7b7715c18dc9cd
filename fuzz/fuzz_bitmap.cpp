// libFuzzer target: arbitrary bytes through the reader (BMP or PNG, by the
// signature) and the header writer (plain, dithered, the declaration with
// its definition in two forms, and a key colour over a background), in
// memory. Built twice: bmp332_fuzz starts from BMP seeds, bmp332_fuzz_png
// from the PNG suite.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bitmap/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CBitmap image;
    // Bounded memory and time per input: 256 Ki pixels is a 1 MiB store.
    image.maxPixels = std::uint64_t {1} << 18;
    if (!image.LoadFromMemory(data, size)) {
        (void)Describe(image.error);
        return 0;
    }
    // The header text is about 6 bytes a pixel and 3 a row; keep it small.
    const std::uint64_t text = std::uint64_t {image.Height()} * (std::uint64_t {image.Width()} * 6 + 3);
    if (text <= (std::uint64_t {8} << 20)) {
        std::string plain;
        image.FormatHeader("img", plain);
        HeaderOptions options;
        options.dither = true;
        options.kind = DefinitionHeader {"img.h", DefinitionForm::Auto};
        std::string dithered;
        image.FormatHeader("img", dithered, options);
        // The definition as string literals alone, without the prologue,
        // aligned and with an attribute.
        options.dither = false;
        options.kind = DefinitionHeader {"img.h", DefinitionForm::Strings};
        options.prologue = false;
        options.align = 16;
        options.attributes = "PROGMEM";
        std::string strings;
        image.FormatHeader("img", strings, options);
        // Transparency: the picture's alpha settled, composited over a
        // colour, keyed, dithered.
        HeaderOptions keyed;
        keyed.transparent = 0xE3;
        keyed.dither = true;
        image.SettleAlpha();
        const std::uint8_t background[3] = {0x40, 0x80, 0xC0};
        image.CompositeOver(background);
        std::string transparent;
        image.FormatHeader("img", transparent, keyed);
        // Every text begins with its comment, and the declaration defines
        // the size.
        if (plain.compare(0, 2, "/*") != 0 || dithered.compare(0, 2, "/*") != 0 || strings.compare(0, 2, "/*") != 0 ||
            image.FormatDeclaration("img", options).find("#define IMG_SIZE ") == std::string::npos)
            __builtin_trap();
    }
    return 0;
}
