/*
 * Turns the error and warning records filled in elsewhere into single lines of English, without
 * printing anything. The code picks the sentence, and only the fields that belong to that code
 * carry meaning in it. System failures share one helper that words the saved errno. A warning
 * gives two separate texts, the fault and its effect on the picture, so a caller can use the first
 * alone. The switches have no default, which lets a compiler warn about an enumerator without a
 * case.
 */
#include "errors.h"

#include <cstring>

namespace {

// Zero means no errno was captured, and strerror(0) would read like "Success" on glibc, so the
// caller's fallback is used instead. The returned string is a copy, independent of strerror's own
// buffer.
std::string SystemText(int sysError, const char* fallback)
{
    if (sysError == 0)
        return fallback;
    return std::strerror(sysError);
}

}  // namespace

std::string Describe(const Error& error)
{
    // Built for every code, though only the size errors use it; for the others it is simply
    // unused.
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
    case ErrorCode::OtherFormat:
        // formatName brings its own article: "a GIF" gives "a GIF file, which bmp332 does not
        // read".
        return std::string(error.formatName) + " file, which bmp332 does not read: convert it to PNG or BMP first";
    case ErrorCode::PngNotBuiltIn:
        return "a PNG file, and this bmp332 was built without libpng: build it again with libpng (libpng-dev) "
               "installed, or convert the picture to BMP first";
    case ErrorCode::BadPng:
        return "not a valid PNG file: " + error.detail;
    case ErrorCode::HeaderSize:
        return "unsupported BMP info header size of " + std::to_string(error.headerSize) + " bytes";
    case ErrorCode::TooLarge:
        return "image of " + size + " pixels exceeds the limit of " + std::to_string(error.limit) + " pixels";
    case ErrorCode::TooManyRows:
        return "a picture without columns may have at most " + std::to_string(error.limit) +
               " rows, and this one has " + std::to_string(error.height);
    case ErrorCode::Unsupported:
        return "unsupported BMP format: compression " + std::to_string(error.compression) + " (" +
               error.compressionName + ") with " + std::to_string(error.bitCount) + " bits per pixel";
    case ErrorCode::OutOfMemory:
        return "out of memory for an image of " + size + " pixels";
    case ErrorCode::CreateOutput:
        return "cannot create output: " + SystemText(error.sysError, "unknown error");
    case ErrorCode::WriteOutput:
        return "cannot write output: " + SystemText(error.sysError, "write error");
    case ErrorCode::EmptyArray:
        return "the picture has no pixels, and with --no-prologue the array would be empty, which C does not allow";
    case ErrorCode::RowOverPiece:
        // When the row itself would fit, the prologue can be what does not: width 2 and limit 2
        // add "(or the prologue's 3)", while width 10 and limit 8 leave it out.
        return "a row of " + std::to_string(error.width) + " bytes" +
               (error.width <= error.limit ? " (or the prologue's 3)" : "") + " does not fit a piece of " +
               std::to_string(error.limit) + " bytes, and --split-rows keeps rows whole";
    case ErrorCode::KeepOwner:
        return "cannot give the new file the old one's owner and permissions, so the old file is kept: " +
               SystemText(error.sysError, "not permitted");
    }
    // Reached only by a value outside the enumeration, as every enumerator returns above.
    return "unknown error";
}

std::string Describe(const Warning& warning)
{
    // `at` is printed unchanged, so whoever fills in the warning decides where counting starts: 3
    // of 10 reads "(row 3 of 10)". The palette case counts entries and words its own position.
    const std::string where = " (row " + std::to_string(warning.at) + " of " + std::to_string(warning.of) + ")";
    switch (warning.code) {
    case WarningCode::ShortPixelData:
        return "the file ends before its pixel data does" + where;
    case WarningCode::ShortPalette:
        return "the file ends inside its palette (entry " + std::to_string(warning.at) + " of " +
               std::to_string(warning.of) + ")";
    case WarningCode::RunsUnended:
        return "the run-length data ends before its end-of-bitmap mark" + where;
    case WarningCode::RunsOutside:
        return "a run-length command reaches past the end of the picture" + where;
    }
    return "unknown warning";
}

// Returns string literals, which the caller must not free; a value outside the enumeration gives
// an empty text, not null.
const char* Consequence(const Warning& warning)
{
    switch (warning.code) {
    case WarningCode::ShortPixelData:
    case WarningCode::RunsUnended:
        return "the missing pixels are black";
    case WarningCode::ShortPalette:
        return "the missing colours are black";
    case WarningCode::RunsOutside:
        return "what lies past it is dropped";
    }
    return "";
}
