/*
 * Turns an error's code and details into one line of text. Describe() picks the sentence by code,
 * taking the system's reason for a file failure from SystemText() and the words for a compression
 * number from CompressionName(). Both helpers give some text for every input, so a sentence is
 * never left with a gap.
 */
#include "errors.h"

#include <cstring>

#include "format.h"

namespace {

std::string SystemText(int sysError, const char* fallback)
{
    // With errno 0, strerror would describe success, which would contradict the failure being
    // reported.
    if (sysError == 0)
        return fallback;
    // The text is copied into a string here because a later strerror call may overwrite its
    // buffer.
    return std::strerror(sysError);
}

}  // namespace

std::string Describe(const Error& error)
{
    const std::string size = std::to_string(error.width) + " x " + std::to_string(error.height);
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
        return "unsupported BMP info header size of " + std::to_string(error.headerSize) + " bytes";
    case ErrorCode::TooLarge:
        return "image of " + size + " pixels exceeds the limit of " + std::to_string(error.limit) + " pixels";
    case ErrorCode::Unsupported:
        return "unsupported BMP format: compression " + std::to_string(error.compression) + " (" +
               CompressionName(error.compression) + ") with " + std::to_string(error.bitCount) + " bits per pixel";
    case ErrorCode::OutOfMemory:
        return "out of memory for an image of " + size + " pixels";
    case ErrorCode::CreateOutput:
        return "cannot create output: " + SystemText(error.sysError, "unknown error");
    case ErrorCode::WriteOutput:
        return "cannot write output: " + SystemText(error.sysError, "write error");
    case ErrorCode::KeepOwner:
        return "cannot give the new file the old one's owner and permissions, so the old file is kept: " +
               SystemText(error.sysError, "not permitted");
    }
    // Reached by a code without a case above, so the function still returns text.
    return "unknown error";
}

const char* CompressionName(std::uint32_t compression)
{
    // The enum's underlying type is fixed, so any 32-bit number may be cast; 7, say, matches no
    // case and gives "unknown".
    switch (static_cast<Compression>(compression)) {
    case Compression::Rgb: return "uncompressed";
    case Compression::Rle8: return "RLE8";
    case Compression::Rle4: return "RLE4";
    // The number alone does not tell the two meanings apart, so both are named.
    case Compression::BitFields: return "bit fields, or OS/2 Huffman";
    case Compression::Jpeg: return "embedded JPEG, or OS/2 RLE24";
    case Compression::Png: return "embedded PNG";
    case Compression::AlphaBitFields: return "bit fields with alpha";
    }
    return "unknown";
}
