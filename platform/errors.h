// The closed set of reasons a conversion can fail. Each is decided where the
// fault is found (reader, decoder, writer, output file) and turned into text
// once, through Describe(), by the one place that prints a run's messages.
// It lies at the bottom of the layers, so that the image and the system's
// part both report through it.
#ifndef BMP332_PLATFORM_ERRORS_H
#define BMP332_PLATFORM_ERRORS_H

#include <cstdint>
#include <string>

enum class ErrorCode {
    None,
    OpenInput,  // the input cannot be opened (sysError holds errno)
    ReadInput,  // reading the input failed (sysError holds errno)
    NotBmp,  // the input does not start with "BM" (nor as a PNG)
    OtherFormat,  // the input is a picture of a format not read (formatName)
    PngNotBuiltIn,  // a PNG, and the program was built without libpng
    BadPng,  // libpng refused the PNG (detail holds its reason)
    HeaderSize,  // info header size not understood (headerSize)
    TooLarge,  // width x height over the pixel limit (width, height, limit)
    TooManyRows,  // a picture without columns with more rows than its limit (height, limit)
    Unsupported,  // compression and bit count not decoded (compression, bitCount)
    OutOfMemory,  // the pixel store could not be allocated (width, height)
    CreateOutput,  // the output cannot be created (sysError holds errno)
    WriteOutput,  // writing, flushing, closing or renaming the output failed
    KeepOwner,  // a replaced file's owner or mode cannot be kept (sysError)
    EmptyArray,  // --no-prologue on a picture without pixels: C allows no empty array
    RowOverPiece,  // --split-rows with a row (width) or the prologue longer than a piece (limit)
};

struct Error {
    ErrorCode code = ErrorCode::None;
    int sysError = 0;  // errno captured at the fault, 0 if none
    std::uint64_t width = 0;  // the image's, for TooLarge and OutOfMemory
    std::uint64_t height = 0;
    std::uint64_t limit = 0;  // the pixel limit in force, for TooLarge
    std::uint32_t compression = 0;  // for Unsupported
    const char* compressionName = "unknown";  // the format's name for it, set by the reader
    std::uint32_t bitCount = 0;
    std::uint32_t headerSize = 0;  // for HeaderSize
    const char* formatName = "";  // for OtherFormat: "a JPEG", "a GIF"...
    std::string detail = {};  // for BadPng: the decoder's own words

    explicit operator bool() const { return code != ErrorCode::None; }

    static Error System(ErrorCode code, int sysError)
    {
        Error e;
        e.code = code;
        e.sysError = sysError;
        return e;
    }
    static Error Size(ErrorCode code, std::uint64_t width, std::uint64_t height, std::uint64_t limit = 0)
    {
        Error e;
        e.code = code;
        e.width = width;
        e.height = height;
        e.limit = limit;
        return e;
    }
};

// One line of text (no line end) describing the error.
std::string Describe(const Error& error);

// The closed set of faults a picture may have that still convert: the
// missing pixels have their defined value (black), and the run goes on
// with a warning, or, with --strict, fails.
enum class WarningCode {
    ShortPixelData,  // the file ends before its pixel data does (at: the first row short, of: rows)
    ShortPalette,  // the file ends inside the palette (at: the first entry missing, of: entries)
    RunsUnended,  // run-length data ends before its end-of-bitmap mark (at: the row, of: rows)
    RunsOutside,  // a run-length command reaches past the picture (at: the row, of: rows)
};

struct Warning {
    WarningCode code;
    std::uint64_t at;
    std::uint64_t of;
};

// What the picture lacks, as an error line says it (no line end).
std::string Describe(const Warning& warning);
// What that means for the header, which a warning adds: "the missing
// pixels are black".
const char* Consequence(const Warning& warning);

#endif
