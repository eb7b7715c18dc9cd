#include "errors.h"

#include <cstring>

namespace {

std::string SystemText(int sysError, const char* fallback)
{
    if (sysError == 0)
        return fallback;
    return std::strerror(sysError);
}

const char* CompressionName(std::uint64_t compression)
{
    switch (compression) {
    case 0: return "uncompressed";
    case 1: return "RLE8";
    case 2: return "RLE4";
    case 3: return "bit fields, or OS/2 Huffman";
    case 4: return "embedded JPEG, or OS/2 RLE24";
    case 5: return "embedded PNG";
    case 6: return "bit fields with alpha";
    default: return "unknown";
    }
}

}  // namespace

std::string Describe(const Error& error)
{
    const std::string a = std::to_string(error.first);
    const std::string b = std::to_string(error.second);
    switch (error.code) {
    case ErrorCode::None:
        return "no error";
    case ErrorCode::OpenInput:
        return "cannot open input: " + SystemText(error.sysError, "unknown error");
    case ErrorCode::ReadInput:
        return "cannot read input: " + SystemText(error.sysError, "read error");
    case ErrorCode::NotBmp:
        return "not a BMP file (no \"BM\" signature)";
    case ErrorCode::HeaderSize:
        return "unsupported BMP info header size of " + a + " bytes";
    case ErrorCode::TooLarge:
        return "image of " + a + " x " + b + " pixels exceeds the limit of 2147483647 pixels";
    case ErrorCode::Unsupported:
        return "unsupported BMP format: compression " + a + " (" + CompressionName(error.first) +
               ") with " + b + " bits per pixel";
    case ErrorCode::OutOfMemory:
        return "out of memory for an image of " + a + " x " + b + " pixels";
    case ErrorCode::CreateOutput:
        return "cannot create output: " + SystemText(error.sysError, "unknown error");
    case ErrorCode::WriteOutput:
        return "cannot write output: " + SystemText(error.sysError, "write error");
    case ErrorCode::KeepOwner:
        return "cannot give the new file the old one's owner and permissions, so the old file is kept: " +
               SystemText(error.sysError, "not permitted");
    }
    return "unknown error";
}
