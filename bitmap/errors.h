// The closed set of reasons a conversion can fail. Each is decided where the
// fault is found (reader, decoder, writer) and turned into text once, by the
// driver, through Describe().
#ifndef BMP332_BITMAP_ERRORS_H
#define BMP332_BITMAP_ERRORS_H

#include <cstdint>
#include <string>

enum class ErrorCode {
    None,
    OpenInput,     // the input cannot be opened (sysError holds errno)
    ReadInput,     // reading the input failed (sysError holds errno)
    NotBmp,        // the input does not start with "BM"
    HeaderSize,    // info header size not understood (first = the size)
    TooLarge,      // width x height over the pixel limit (first x second)
    Unsupported,   // compression/bit count pair not decoded (first, second)
    OutOfMemory,   // the pixel store could not be allocated (first x second)
    CreateOutput,  // the output cannot be created (sysError holds errno)
    WriteOutput,   // writing, flushing, closing or renaming the output failed
    KeepOwner,     // a replaced file's owner or mode cannot be kept (sysError)
};

struct Error {
    ErrorCode code = ErrorCode::None;
    int sysError = 0;          // errno captured at the fault, 0 if none
    std::uint64_t first = 0;   // detail numbers, meaning depends on code
    std::uint64_t second = 0;

    explicit operator bool() const { return code != ErrorCode::None; }
};

// One line of text (no line end) describing the error.
std::string Describe(const Error& error);

#endif
