// bmp332-preview: shows a header written by bmp332 as a 24-bit BMP, the way
// an RGB 3-3-2 display would show it.
//   bmp332-preview <header.h> <out.bmp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bitmap/output_file.h"
#include "preview.h"

int main(int argc, char** argv)
{
    const char* program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "bmp332-preview";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: %s <header.h> <out.bmp>\n", program);
        return 0;
    }
    if (argc < 3) {
        std::printf("Usage: %s <header.h> <out.bmp>\n", program);
        return 2;
    }
    const std::string inPath = argv[1];
    const std::string outPath = argv[2];

    std::ifstream in(inPath, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    if (!in || in.bad()) {
        std::fprintf(stderr, "bmp332-preview: %s: cannot read input: %s\n", inPath.c_str(),
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    Rgb332Image image;
    std::string why;
    if (!ParseHeader(text.str(), image, why)) {
        std::fprintf(stderr, "bmp332-preview: %s: not a bmp332 header: %s\n", inPath.c_str(), why.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bmp = PreviewBmp(image);
    OutputFile out;
    if (!out.Open(outPath) || !out.Write(reinterpret_cast<const char*>(bmp.data()), bmp.size()) ||
        !out.Commit()) {
        std::fprintf(stderr, "bmp332-preview: %s: %s\n", outPath.c_str(), Describe(out.error()).c_str());
        return 1;
    }
    return 0;
}
