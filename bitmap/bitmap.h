// CBitmap: one BMP image as read from a file. It keeps the two BMP headers as
// the raw bytes of the file (fields are decoded little-endian on access), the
// palette as read, and the decoded pixels in one layout: 4 bytes per pixel,
// red, green, blue, alpha; pixel (row r, column c) at index r * width + c;
// row 0 is the first row of pixel data in the file.
#ifndef BMP332_BITMAP_BITMAP_H
#define BMP332_BITMAP_BITMAP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "endian.h"
#include "errors.h"

class ByteReader;

// What WriteHeader writes beyond the plain header.
struct HeaderOptions {
    // Error diffusion onto the colours a 3-3-2 display shows.
    bool dither = false;
    // When set, the definition that goes with the declaration header of this
    // include name (see WriteDeclaration): it includes it, sizes the array
    // from it, and keeps the low 8 bits of each prologue element.
    std::string declarationInclude;
};

// Where the pixel store's memory comes from: allocate returns zeroed memory
// of the given size, or null when there is none; release gives it back with
// the same size. Standard() uses the C library's calloc and free.
struct StoreAllocator {
    void* (*allocate)(std::size_t bytes);
    void (*release)(void* memory, std::size_t bytes);

    static StoreAllocator Standard();
};

class CBitmap {
public:
    // pixelCount is a signed 32-bit number, so no image may hold more pixels.
    static constexpr std::uint64_t kMaxPixels = 0x7FFFFFFF;

    std::uint8_t fileHeader[14];   // BITMAPFILEHEADER bytes as read
    std::uint8_t infoHeader[108];  // BITMAPV4HEADER layout as read
    std::uint8_t* pixels = nullptr;  // pixelCount * 4 bytes, owned
    std::int32_t pixelCount = 0;
    std::uint8_t* palette = nullptr;  // paletteCount * 4 bytes (B, G, R, reserved), owned
    std::int32_t paletteCount = 0;

    // Why the last Load or WriteHeader failed; no error after a success.
    Error error;
    // Largest image Load accepts; lowered where memory is bounded (fuzzing).
    std::uint64_t maxPixels = kMaxPixels;
    // The pixel store's memory.
    StoreAllocator storeAllocator = StoreAllocator::Standard();

    CBitmap();
    // Loads the file at path; error tells whether that succeeded.
    explicit CBitmap(const std::string& path);
    // The same, with the pixel store's memory from `allocator`.
    CBitmap(const std::string& path, StoreAllocator allocator);
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Releases the pixel store and palette and zeroes both headers.
    void Reset();

    // Reads a BMP file, replacing what the image held. False on any failure,
    // with the reason in error; the image is then empty (width, height and
    // bit count 0, no pixels) but for the file header bytes read.
    bool Load(const std::string& path);
    // The same for a BMP held in memory.
    bool LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // The same from a file open for reading, such as standard input, which
    // stays open; one that cannot seek is read as a stream.
    bool LoadFromFile(std::FILE* file);

    // Writes the image as a C header declaring arrayName. The file appears
    // complete or not at all. False on failure, with the reason in error.
    // A path that names standard output ("-", /dev/stdout) writes it.
    bool WriteHeader(const std::string& path, const std::string& arrayName);
    bool WriteHeader(const std::string& path, const std::string& arrayName, const HeaderOptions& options);
    // Writes a header that declares the array (extern, with its complete
    // size) and the macros NAME_WIDTH, NAME_HEIGHT and NAME_SIZE, NAME being
    // arrayName upper-cased; arrayName must be a C identifier.
    bool WriteDeclaration(const std::string& path, const std::string& arrayName);
    // The same texts, as strings.
    void FormatHeader(const std::string& arrayName, std::string& out,
                      const HeaderOptions& options = HeaderOptions{}) const;
    std::string FormatDeclaration(const std::string& arrayName) const;

    // Scales the field of value selected by mask to a number of bits wide.
    std::uint32_t ExtractChannel(std::uint32_t value, std::uint32_t mask, std::uint32_t bits) const;

    // Header fields, decoded little-endian from the raw blocks.
    std::uint16_t bfType() const { return LoadLE16(fileHeader + 0); }
    std::uint32_t bfSize() const { return LoadLE32(fileHeader + 2); }
    std::uint32_t bfOffBits() const { return LoadLE32(fileHeader + 10); }
    std::uint32_t biSize() const { return LoadLE32(infoHeader + 0); }
    std::int32_t biWidth() const { return static_cast<std::int32_t>(LoadLE32(infoHeader + 4)); }
    std::int32_t biHeight() const { return static_cast<std::int32_t>(LoadLE32(infoHeader + 8)); }
    std::uint16_t biPlanes() const { return LoadLE16(infoHeader + 12); }
    std::uint16_t biBitCount() const { return LoadLE16(infoHeader + 14); }
    std::uint32_t biCompression() const { return LoadLE32(infoHeader + 16); }
    std::uint32_t bV4RedMask() const { return LoadLE32(infoHeader + 40); }
    std::uint32_t bV4GreenMask() const { return LoadLE32(infoHeader + 44); }
    std::uint32_t bV4BlueMask() const { return LoadLE32(infoHeader + 48); }
    std::uint32_t bV4AlphaMask() const { return LoadLE32(infoHeader + 52); }

    // |biWidth| and |biHeight| as unsigned 32-bit numbers (so -2^31 is 2^31).
    std::uint32_t Width() const { return Magnitude(biWidth()); }
    std::uint32_t Height() const { return Magnitude(biHeight()); }
    // A negative height marks a picture stored top row first.
    bool IsTopDown() const { return biHeight() < 0; }

private:
    // Pixels of `bits` each that `bytes` hold in full, at most `width`.
    static std::size_t WholePixels(std::size_t bytes, std::uint16_t bits, std::uint32_t width)
    {
        const std::uint64_t whole = static_cast<std::uint64_t>(bytes) * 8 / bits;
        return static_cast<std::size_t>(whole < width ? whole : width);
    }

    static std::uint32_t Magnitude(std::int32_t v)
    {
        return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    }

    bool LoadFrom(ByteReader& in);
    bool ReadInfoHeader(ByteReader& in);
    bool ReadPalette(ByteReader& in);
    bool Fail(ErrorCode code, int sysError = 0, std::uint64_t first = 0, std::uint64_t second = 0);
    void ReleaseArrays();

    // The palette as pixels (red, green, blue, alpha); indices the palette
    // does not hold give (0, 0, 0, 0).
    void PaletteAsPixels(std::uint8_t (&lut)[256][4]) const;
    void DecodeUncompressed(ByteReader& in, std::uint8_t* rowBuffer, std::size_t stride);
    void DecodeRle(ByteReader& in, bool fourBit);
    void DecodeBitFields(ByteReader& in, std::uint8_t* rowBuffer, std::size_t stride);
};

#endif
