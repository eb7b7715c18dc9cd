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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/errors.h"
#include "format.h"
#include "pixel_format.h"
#include "pixel_store.h"

class ByteReader;
class ByteSink;
class DeferredRows;
class InputFile;

// How the definition that goes with a declaration header spells the bytes.
enum class DefinitionForm {
    // String literals where the compiler is known to take them (C with GCC,
    // Clang, TCC or SDCC), the braced list elsewhere, chosen by #if.
    Auto,
    // String literals only: the form C compilers read fastest.
    Strings,
    // The braced list of elements only: any C or C++ compiler.
    List,
};

// The header that holds the array's bytes on its own: a comment line, the
// array's definition, nothing else.
struct PlainHeader { };

// The definition that goes with a declaration header (WriteDeclaration): it
// includes the declaration by this include name, sizes the array from it,
// and keeps the low 8 bits of each prologue element.
struct DefinitionHeader {
    std::string declarationInclude;
    DefinitionForm form = DefinitionForm::Auto;
};

// Which of the two headers WriteHeader writes.
using HeaderKind = std::variant<PlainHeader, DefinitionHeader>;

// What WriteHeader and WriteDeclaration write beyond the plain header.
struct HeaderOptions {
    HeaderKind kind = PlainHeader {};
    // Error diffusion onto the colours a 3-3-2 display shows.
    bool dither = false;
    // Text that stands after the array's declarator wherever the array is
    // declared or defined (PROGMEM, a section attribute); empty for none.
    std::string attributes;
    // Headers included before the declaration, each as it stands after
    // #include: <name> or "name".
    std::vector<std::string> includes;
    // The array starts at a multiple of this many bytes; 0 leaves it to the
    // compiler.
    unsigned align = 0;
    // The three prologue elements (8, height, width) before the pixels.
    bool prologue = true;
    // The key byte of see-through pixels (alpha below 128), which no
    // opaque pixel takes; the declaration defines NAME_TRANSPARENT as it.
    // A byte of the layout below.
    std::optional<std::uint8_t> transparent;
    // Where the fields go in each byte.
    ByteLayout layout = ByteLayout::RRRGGGBB;
    // What each code shows on the target, which dithering aims at.
    ShownLevels levels = ShownLevels::Repeated();
    // Text before "const unsigned char" wherever the array is declared or
    // defined (a named address space: __flash, __code); empty for none.
    std::string qualifiers;
    // Text after the definition's declarator only (an attribute that must
    // not be repeated, such as a section named with __COUNTER__).
    std::string definitionAttributes;
    // The array cut into pieces of at most this many bytes, NAME_0,
    // NAME_1, ..., each its own array; 0 for one array. With splitRows a
    // row (and the prologue) never straddles two pieces.
    std::uint64_t split = 0;
    bool splitRows = false;
};

// The file format a picture was read from.
enum class SourceFormat {
    Bmp,
    Png,
};

// Whether the pixels' alpha bytes are the picture's own transparency.
enum class AlphaSource {
    None,  // no alpha channel: every pixel is opaque, whatever its fourth byte
    Own,  // an alpha channel (a PNG's, or a bit-field BMP's alpha mask)
    IfAnyNonZero,  // a 32-bit BMP's fourth bytes: alpha unless all are 0
};

// The order of the stored rows in the picture.
enum class RowOrder {
    BottomUp,  // row 0 is the bottom of the picture (the usual BMP)
    TopDown,  // row 0 is the top (a negative height)
};

// How to read the pixel data, decided once from the headers.
struct PixelLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitCount = 0;
    Compression compression = Compression::Rgb;
    std::size_t stride = 0;  // bytes a row occupies in the file (uncompressed, bit fields)
    // The channel masks of bit-field data: red, green, blue, alpha; a mask
    // the file does not hold is 0.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    // Where the palette starts in the file, and the bytes of each entry: 3
    // after a core header (blue, green, red), else 4.
    std::uint64_t paletteOffset = 0;
    unsigned paletteEntrySize = 4;
};

// The palette as pixels (red, green, blue, alpha) for every index a byte can
// hold; indices the palette does not have are (0, 0, 0, 0).
struct PaletteTable {
    std::uint8_t rgba[256][4];
};

// Sets the pixels of one row of an uncompressed or bit-field picture: the
// row's bytes in the file, the number of whole pixels they hold, and the
// row in the store.
using RowDecoder = std::function<void(const std::uint8_t* row, std::size_t n, std::uint8_t* dst)>;

class CBitmap {
public:
    // pixelCount is a signed 32-bit number, so no image may hold more pixels.
    static constexpr std::uint64_t kMaxPixels = 0x7FFFFFFF;
    // The rows a picture without columns may have: its header is a line
    // for each, with nothing on it.
    static constexpr std::uint64_t kMaxEmptyRows = 65535;

    std::uint8_t fileHeader[14];  // BITMAPFILEHEADER bytes as read
    std::uint8_t infoHeader[108];  // BITMAPV4HEADER layout as read
    // Written only by the stores that own them (pixelStore_,
    // paletteStore_); public so that the writers read them as fields.
    std::uint8_t* pixels = nullptr;  // pixelCount * 4 bytes
    std::int32_t pixelCount = 0;
    std::uint8_t* palette = nullptr;  // paletteCount * 4 bytes (B, G, R, reserved)
    std::int32_t paletteCount = 0;
    // The order of the stored rows, decided by the reader.
    RowOrder rowOrder = RowOrder::BottomUp;
    // What the file was; a PNG's picture is described by the info header
    // a top-down BMP of its pixels would have, with the PNG's bits a pixel
    // (channels x bit depth) as its bit count.
    SourceFormat sourceFormat = SourceFormat::Bmp;
    AlphaSource alphaSource = AlphaSource::None;

    // Why the last Load or WriteHeader failed; no error after a success.
    Error error;
    // What the last Load found wrong with a picture it still read, each
    // kind once, in the order found.
    std::vector<Warning> warnings;
    // Largest image Load accepts; lowered where memory is bounded (fuzzing).
    std::uint64_t maxPixels = kMaxPixels;
    // The pixel store's memory.
    StoreAllocator storeAllocator = StoreAllocator::Standard();
    // Lets Load(path) leave the rows of a large uncompressed picture in a
    // regular file that holds them all (Deferred()), without a store, so
    // that the writers read them as they write and reading the file
    // overlaps writing the header. The writers, HasAlpha, SettleAlpha and
    // CompositeOver read such rows as they need them (the last two, and
    // WriteRawPiece, into the store); anything else that reads `pixels`
    // calls SettleRows first.
    bool deferRows = false;

    CBitmap();
    // Loads the file at path; error tells whether that succeeded.
    explicit CBitmap(const std::string& path);
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Releases the pixel store and palette and zeroes both headers.
    void Reset();

    // Reads a BMP or PNG file (told apart by the signature), replacing what the image held. False on any failure,
    // with the reason in error; the image is then empty (width, height and
    // bit count 0, no pixels) but for the file header bytes read.
    bool Load(const std::string& path);
    // The same for a BMP held in memory.
    bool LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // The same from an input file open for reading, such as standard
    // input, which stays open; one that cannot seek is read as a stream.
    bool Load(InputFile& file);

    // Reads and decodes the rows Load left in the file, if any, into the
    // store; false, with error set, when reading them failed or there was
    // no memory for the store.
    bool SettleRows();
    // The rows Load left in the file, for the header writer; null when
    // there are none.
    DeferredRows* Deferred() const { return deferred_.get(); }

    // A zeroed pixel store of `count` pixels (pixels, pixelCount), replacing
    // the one there was; false when there is no memory for it. The count's
    // type holds the limit, kMaxPixels.
    bool AllocateStore(std::int32_t count);

    // Writes the image as a C header declaring arrayName into `sink`: the
    // plain header or the definition, as options.kind says. False when the
    // sink failed (its owner knows why) or, with error set, when memory ran
    // out for the rows the writer keeps.
    bool WriteHeader(ByteSink& sink, const std::string& arrayName, const HeaderOptions& options = HeaderOptions {});
    // Writes the declaration header that goes with a definition: the
    // macros NAME_WIDTH, NAME_HEIGHT and NAME_SIZE (NAME being arrayName
    // upper-cased; arrayName must be a C identifier) and an extern
    // declaration of the array with its complete size.
    // Writes the array's bytes alone: the prologue (8, and the low 8 bits of
    // the height and the width) unless options.prologue is false, then the
    // pixels' bytes. False as WriteHeader.
    bool WriteRaw(ByteSink& sink, const HeaderOptions& options);
    // The bytes of one piece of an array cut by options.split, as WriteRaw.
    bool WriteRawPiece(ByteSink& sink, const HeaderOptions& options, std::size_t piece);
    // The size of each piece the array is cut into (one, the whole, without
    // options.split).
    std::vector<std::uint64_t> PieceSizes(const HeaderOptions& options) const;
    bool WriteDeclaration(ByteSink& sink, const std::string& arrayName, const HeaderOptions& options) const;
    // The same texts, as strings.
    void FormatHeader(const std::string& arrayName, std::string& out,
                      const HeaderOptions& options = HeaderOptions {}) const;
    std::string FormatDeclaration(const std::string& arrayName, const HeaderOptions& options = HeaderOptions {}) const;

    // The header's own rules for this picture. Why it cannot be written
    // with these options (an array with no element: EmptyArray), or no
    // error.
    Error HeaderRefusal(const HeaderOptions& options) const;
    // Whether the plain header's prologue elements hold the height and
    // width as they are (a definition keeps their low 8 bits by design).
    bool PrologueHoldsSizes(const HeaderOptions& options) const;

    // Whether the alpha bytes are transparency to honour (alphaSource,
    // with a 32-bit BMP's fourth bytes looked at).
    bool HasAlpha() const;
    // Makes every pixel opaque where the picture has no alpha of its own,
    // so that the alpha bytes can be read as they stand.
    void SettleAlpha();
    // Composites every pixel over the colour (red, green, blue):
    // (a * c + (255 - a) * bg + 127) / 255 per channel; the alpha bytes
    // stay, for a key colour to read.
    void CompositeOver(const std::uint8_t background[3]);

    // Scales the field of value selected by mask to a number of bits wide.
    std::uint32_t ExtractChannel(std::uint32_t value, std::uint32_t mask, std::uint32_t bits) const;

    // Header fields, decoded little-endian from the raw blocks.
    std::uint16_t bfType() const { return static_cast<std::uint16_t>(ReadField(fileHeader, FileField::kType)); }
    std::uint32_t bfSize() const { return ReadField(fileHeader, FileField::kFileSize); }
    std::uint32_t bfOffBits() const { return ReadField(fileHeader, FileField::kDataOffset); }
    std::uint32_t biSize() const { return ReadField(infoHeader, InfoField::kSize); }
    std::int32_t biWidth() const { return static_cast<std::int32_t>(ReadField(infoHeader, InfoField::kWidth)); }
    std::int32_t biHeight() const { return static_cast<std::int32_t>(ReadField(infoHeader, InfoField::kHeight)); }
    std::uint16_t biBitCount() const { return static_cast<std::uint16_t>(ReadField(infoHeader, InfoField::kBitCount)); }
    std::uint32_t biCompression() const { return ReadField(infoHeader, InfoField::kCompression); }
    std::uint32_t bV4RedMask() const { return ReadField(infoHeader, InfoField::kRedMask); }
    std::uint32_t bV4GreenMask() const { return ReadField(infoHeader, InfoField::kGreenMask); }
    std::uint32_t bV4BlueMask() const { return ReadField(infoHeader, InfoField::kBlueMask); }
    std::uint32_t bV4AlphaMask() const { return ReadField(infoHeader, InfoField::kAlphaMask); }

    // |biWidth| and |biHeight| as unsigned 32-bit numbers (so -2^31 is 2^31).
    std::uint32_t Width() const { return Magnitude(biWidth()); }
    std::uint32_t Height() const { return Magnitude(biHeight()); }
    bool IsTopDown() const { return rowOrder == RowOrder::TopDown; }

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

    // mayDefer: the rows may be left in the file (Load(path) of a file
    // that can seek, with deferRows).
    bool LoadFrom(ByteReader& in, bool mayDefer = false);
    // The PNG reader (png_reader.cpp, or png_reader_none.cpp in a build
    // without libpng); `prefix` holds the bytes after the signature that
    // were read already.
    bool LoadPng(ByteReader& in, const std::uint8_t* prefix, std::size_t prefixSize);
    bool ReadInfoHeader(ByteReader& in, PixelLayout& layout);
    bool ReadPalette(ByteReader& in, const PixelLayout& layout);
    PaletteTable PaletteAsPixels() const;
    bool Fail(const Error& why);
    // Notes a fault of the picture, the first of its kind only.
    void Warn(WarningCode code, std::uint64_t at, std::uint64_t of);
    void ReleaseArrays();

    // Reads the rows of an uncompressed picture (bitfields too) and has
    // decode(row, n, dst) set each row's pixels: the row's bytes in the
    // file, the number of whole pixels they hold and the row in the store
    // (decode_rows.h). A large picture's rows are decoded on several
    // threads at once, so `decode` must only write its row.
    template <typename DecodeRow>
    void DecodeRows(ByteReader& in, const PixelLayout& layout, std::uint8_t* rowBuffer, const DecodeRow& decode);
    // The decoders of one row of uncompressed and of bit-field pixels.
    static RowDecoder UncompressedRows(const PixelLayout& layout, const PaletteTable& colours);
    static RowDecoder BitFieldRows(const PixelLayout& layout);
    // Compression::Rle8 or Rle4: one palette index per byte, or two (high
    // nibble first).
    void DecodeRle(ByteReader& in, const PixelLayout& layout, const PaletteTable& colours, Compression kind);

    // The memory behind pixels and palette, 4 bytes an element each.
    BoundStore pixelStore_ {pixels, pixelCount, 4};
    BoundStore paletteStore_ {palette, paletteCount, 4};
    // The rows left in the file (deferRows), until the store is released.
    std::unique_ptr<DeferredRows> deferred_;
};

#endif
