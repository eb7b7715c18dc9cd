// Reading a BMP file, forward from its first byte: the file header, the info
// header in its several sizes (decided once into a PixelLayout), the
// palette, and the rows of uncompressed pixel data. Compressed data is
// handed to the RLE and bit-field decoders with the same layout.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>

#include "bitmap.h"
#include "byte_reader.h"
#include "decode_rows.h"
#include "deferred_rows.h"
#include "platform/ordered_work.h"
#include "platform/progress_counter.h"

namespace {

// The compression and bit count pairs this reader decodes.
bool IsDecodable(std::uint32_t compression, std::uint16_t bits)
{
    switch (static_cast<Compression>(compression)) {
    case Compression::Rgb:
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case Compression::Rle8:
        return bits == 8;
    case Compression::Rle4:
        return bits == 4;
    case Compression::BitFields:
    case Compression::AlphaBitFields:
        return bits == 16 || bits == 32;
    case Compression::Jpeg:
    case Compression::Png:
        break;
    }
    return false;
}

std::uint32_t PaletteLength(std::uint16_t bits)
{
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// The name of a compression value, for messages.
const char* CompressionName(std::uint32_t compression)
{
    switch (static_cast<Compression>(compression)) {
    case Compression::Rgb:
        return "uncompressed";
    case Compression::Rle8:
        return "RLE8";
    case Compression::Rle4:
        return "RLE4";
    case Compression::BitFields:
        return "bit fields, or OS/2 Huffman";
    case Compression::Jpeg:
        return "embedded JPEG, or OS/2 RLE24";
    case Compression::Png:
        return "embedded PNG";
    case Compression::AlphaBitFields:
        return "bit fields with alpha";
    }
    return "unknown";
}

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool StartsWith(const std::uint8_t* data, std::size_t size, std::size_t at, const char* text)
{
    const std::size_t n = std::strlen(text);
    return at + n <= size && std::memcmp(data + at, text, n) == 0;
}

// The name of a picture format other than BMP and PNG that the first bytes
// of a file show, for its message ("a JPEG"), or null.
const char* OtherFormatName(const std::uint8_t* data, std::size_t size)
{
    if (StartsWith(data, size, 0, "\xFF\xD8\xFF"))
        return "a JPEG";
    if (StartsWith(data, size, 0, "GIF87a") || StartsWith(data, size, 0, "GIF89a"))
        return "a GIF";
    if (StartsWith(data, size, 0, "RIFF") && StartsWith(data, size, 8, "WEBP"))
        return "a WebP";
    if (StartsWith(data, size, 0, "qoif"))
        return "a QOI";
    if (StartsWith(data, size, 0, "II*") || (StartsWith(data, size, 0, "MM") && StartsWith(data, size, 3, "*")))
        return "a TIFF";
    if (StartsWith(data, size, 4, "ftypavif") || StartsWith(data, size, 4, "ftypheic"))
        return "an AVIF or HEIF";
    if (StartsWith(data, size, 0, "8BPS"))
        return "a Photoshop";
    return nullptr;
}

// The source's bytes from `from` to its end into `data`, when there are at
// most `most` of them and they could all be read (and held).
// The source's bytes from `from` to its end, read into `data` on a thread
// of its own (where there is one) while the scan walks those that have
// arrived. Room for all of them is taken at once, and one byte more, which
// a source that holds more than `most` fills. The store's memory is the
// system's, untouched until read into (in large pages where there are), so
// that nothing is zeroed or copied twice.
class DataReadAhead final : public rle::ArrivingData {
public:
    DataReadAhead(ByteReader& in, std::uint64_t from, std::uint64_t most, const StoreAllocator& allocator,
                  PixelStore& data)
        : work_(OrderedWork::Threads(1))
    {
        if (most >= std::numeric_limits<std::size_t>::max() - 1 ||
            !data.Allocate(allocator, static_cast<std::size_t>(most) + 1))
            return;
        data_ = data.data();
        in.Seek(from);
        work_.Start([this, &in, most]() { Read(in, static_cast<std::size_t>(most)); });
    }
    ~DataReadAhead() { work_.WaitOldest(); }
    DataReadAhead(const DataReadAhead&) = delete;
    DataReadAhead& operator=(const DataReadAhead&) = delete;

    // False where there was no memory for the data.
    bool Reading() const { return data_ != nullptr; }
    const std::uint8_t* Data() const override { return data_; }
    std::size_t WaitFor(std::size_t n) override
    {
        // Compared in 64 bits: a 32-bit std::size_t never reaches kEnded.
        arrived_.WaitFor(static_cast<std::int64_t>(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(kEnded))));
        const std::int64_t count = arrived_.Count();
        return count == kEnded ? size_ : static_cast<std::size_t>(count);
    }
    // Waits for the end of the data: false when reading failed or the
    // source holds more than `most` bytes; `size` the bytes read.
    bool Finish(std::size_t& size)
    {
        work_.WaitOldest();
        size = size_;
        return read_;
    }

private:
    static constexpr std::int64_t kEnded = std::numeric_limits<std::int64_t>::max();
    // Small steps, so that the scan starts soon.
    static constexpr std::size_t kStep = std::size_t {256} << 10;

    void Read(ByteReader& in, std::size_t most)
    {
        const std::size_t capacity = most + 1;
        std::size_t size = 0;
        bool read = false;
        for (;;) {
            const std::size_t want = std::min(kStep, capacity - size);
            const std::size_t got = in.Read(data_ + size, want);
            size += got;
            if (in.ReadError() != 0)
                break;
            arrived_.Raise(static_cast<std::int64_t>(size));
            if (got < want || size == capacity) {
                read = size <= most;
                break;
            }
        }
        size_ = size;
        read_ = read;
        arrived_.Raise(kEnded);  // after size_: whoever sees the end sees it
    }

    std::uint8_t* data_ = nullptr;
    ProgressCounter arrived_;  // the bytes read, kEnded once reading has ended
    std::size_t size_ = 0;
    bool read_ = false;
    OrderedWork work_;  // last, so that it waits for the read before the rest goes
};

Error ReadFailure(const ByteReader& in)
{
    return Error::System(ErrorCode::ReadInput, in.ReadError() > 0 ? in.ReadError() : 0);
}

}  // namespace

bool CBitmap::Load(const std::string& path)
{
    auto file = std::make_unique<InputFile>();
    if (!file->Open(path)) {
        Reset();
        return Fail(Error::System(ErrorCode::OpenInput, file->OpenError()));
    }
    ByteReader in(*file);
    const bool loaded = LoadFrom(in, deferRows && !file->IsStream());
    // Rows left in the file are read from it later.
    if (deferred_)
        deferred_->Own(std::move(file));
    return loaded;
}

bool CBitmap::Load(InputFile& file)
{
    ByteReader in(file);
    return LoadFrom(in);
}

bool CBitmap::LoadFromMemory(const std::uint8_t* data, std::size_t size)
{
    ByteReader in(data, size);
    return LoadFrom(in);
}

bool CBitmap::LoadFrom(ByteReader& in, bool mayDefer)
{
    Reset();
    error = Error {};
    warnings.clear();
    // A stream keeps the headers for the seek back to the palette.
    in.Keep(sizeof fileHeader + sizeof infoHeader);

    const std::size_t got = in.Read(fileHeader, sizeof fileHeader);
    if (in.ReadError() != 0)
        return Fail(ReadFailure(in));
    if (got >= sizeof kPngSignature && std::memcmp(fileHeader, kPngSignature, sizeof kPngSignature) == 0)
        return LoadPng(in, fileHeader + sizeof kPngSignature, got - sizeof kPngSignature);
    if (got < 2 || bfType() != 0x4D42) {
        Error why {ErrorCode::NotBmp};
        if (const char* other = OtherFormatName(fileHeader, got)) {
            why.code = ErrorCode::OtherFormat;
            why.formatName = other;
        }
        return Fail(why);
    }

    PixelLayout layout;
    if (!ReadInfoHeader(in, layout))
        return false;
    if (!IsDecodable(static_cast<std::uint32_t>(layout.compression), layout.bitCount)) {
        Error why {ErrorCode::Unsupported};
        why.compression = static_cast<std::uint32_t>(layout.compression);
        why.compressionName = CompressionName(why.compression);
        why.bitCount = layout.bitCount;
        return Fail(why);
    }

    // Sizes in 64 bits, checked before anything is allocated.
    const std::uint64_t width = layout.width;
    const std::uint64_t height = layout.height;
    const std::uint64_t count = width * height;  // at most 2^62: no overflow
    const std::uint64_t limit = std::min(maxPixels, kMaxPixels);
    if (count > limit)
        return Fail(Error::Size(ErrorCode::TooLarge, width, height, limit));
    // A picture without columns has no pixels for the limit to count, but
    // its header holds a line for every row.
    if (width == 0 && height > kMaxEmptyRows)
        return Fail(Error::Size(ErrorCode::TooManyRows, width, height, kMaxEmptyRows));
    const std::uint64_t stride = (width * layout.bitCount + 31) / 32 * 4;
    if (count * 4 > std::numeric_limits<std::size_t>::max() || stride > std::numeric_limits<std::size_t>::max())
        return Fail(Error::Size(ErrorCode::OutOfMemory, width, height));
    layout.stride = static_cast<std::size_t>(stride);

    // Pixel data that starts before the palette ends is read again after
    // the palette: a stream keeps it, from its first byte to the last the
    // picture can use, and nothing before it, so that memory is bounded by
    // the picture whatever the header claims. Run-length data has no fixed
    // length: what a run-length picture can use is taken as two bytes a
    // pixel and four a row, more than any encoder writes.
    const std::uint64_t paletteBytes = PaletteLength(layout.bitCount) * std::uint64_t {layout.paletteEntrySize};
    const std::uint64_t paletteEnd = layout.paletteOffset + paletteBytes;
    if (paletteBytes > 0 && bfOffBits() < paletteEnd) {
        const bool rle = layout.compression == Compression::Rle8 || layout.compression == Compression::Rle4;
        const std::uint64_t pixelBytes = rle ? 2 * count + 4 * height + 16 : height * stride;
        in.KeepRange(bfOffBits(), bfOffBits() + pixelBytes);
    }
    if (!ReadPalette(in, layout))
        return false;

    const PaletteTable table = PaletteAsPixels();
    const bool rle = layout.compression == Compression::Rle8 || layout.compression == Compression::Rle4;
    RowDecoder decode;
    if (!rle)
        decode = layout.compression == Compression::Rgb ? UncompressedRows(layout, table) : BitFieldRows(layout);
    // The rows of a large picture whose file holds every one of them (its
    // last byte is there) are left in the file, to be read as the header
    // is written.
    bool deferred = false;
    if (mayDefer && !rle && count >= DeferredRows::kMinPixels && width <= DeferredRows::kMaxWidth) {
        in.Seek(bfOffBits() + height * stride - 1);
        deferred = in.Get() >= 0 && in.ReadError() == 0;
    }
    if (deferred)
        deferred_ = std::make_unique<DeferredRows>(layout, bfOffBits(), std::move(decode), rowOrder);
    // A large run-length picture whose commands each keep within their
    // row is held as its data, each row decoded as the header is written;
    // the scan gives the warnings the decoder would. Its rows are then
    // walked twice, which pays where threads decode them as the text is
    // written; on one core the store costs no more.
    if (mayDefer && rle && count >= DeferredRows::kMinPixels && width <= DeferredRows::kMaxWidth &&
        height <= DeferredRows::kMaxRunLengthRows && OrderedWork::Threads(decode_rows::kThreads) > 0) {
        const bool fourBit = layout.compression == Compression::Rle4;
        auto data = std::make_unique<PixelStore>();
        std::size_t size = 0;
        std::vector<rle::RowStart> starts;
        std::vector<Warning> found;
        bool scanned = false;
        {
            DataReadAhead arriving(in, bfOffBits(), 2 * count + 4 * height + 16, storeAllocator, *data);
            scanned = arriving.Reading() && rle::ScanRows(arriving, bfOffBits(), layout, fourBit, starts, found);
            scanned = arriving.Finish(size) && scanned;
        }
        if (scanned) {
            for (const Warning& w : found)
                Warn(w.code, w.at, w.of);
            deferred_ = std::make_unique<DeferredRows>(layout, bfOffBits(), std::move(data), size, std::move(starts),
                                                       table, fourBit, rowOrder);
            deferred = true;
        }
    }
    if (!deferred) {
        // Zeroed, so that pixels the file does not supply are (0, 0, 0, 0).
        if (!AllocateStore(static_cast<std::int32_t>(count)))
            return Fail(Error::Size(ErrorCode::OutOfMemory, width, height));
        if (count == 0)
            return true;
        in.Seek(bfOffBits());
        switch (layout.compression) {
        case Compression::Rle8:
            DecodeRle(in, layout, table, Compression::Rle8);
            break;
        case Compression::Rle4:
            DecodeRle(in, layout, table, Compression::Rle4);
            break;
        default: {
            std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[layout.stride]);
            if (!row)
                return Fail(Error::Size(ErrorCode::OutOfMemory, width, height));
            DecodeRows(in, layout, row.get(), decode);
            break;
        }
        }
    }
    if (in.ReadError() == ENOMEM)
        return Fail(Error::Size(ErrorCode::OutOfMemory, width, height));
    if (in.ReadError() != 0)
        return Fail(ReadFailure(in));
    if (layout.masks[3] != 0 &&
        (layout.compression == Compression::BitFields || layout.compression == Compression::AlphaBitFields))
        alphaSource = AlphaSource::Own;
    else if (layout.compression == Compression::Rgb && layout.bitCount == 32)
        alphaSource = AlphaSource::IfAnyNonZero;
    return true;
}

bool CBitmap::ReadInfoHeader(ByteReader& in, PixelLayout& layout)
{
    std::uint8_t raw[sizeof infoHeader] = {};
    in.Read(raw, sizeof raw);  // bytes the file does not supply stay zero
    if (in.ReadError() != 0)
        return Fail(ReadFailure(in));

    const std::uint32_t size = ReadField(raw, InfoField::kSize);
    layout.paletteOffset = 14 + static_cast<std::uint64_t>(size);
    layout.paletteEntrySize = size == kCoreHeaderSize ? 3 : 4;
    if (size == kCoreHeaderSize) {
        // OS/2 1.x core header: 16-bit width, height, planes and bit count,
        // no compression, always bottom-up. The block is given the 40-byte
        // layout, so that its fields read as those of any other header.
        std::memset(infoHeader, 0, sizeof infoHeader);
        WriteField(infoHeader, InfoField::kSize, size);
        WriteField(infoHeader, InfoField::kWidth, ReadField(raw, CoreField::kWidth));
        WriteField(infoHeader, InfoField::kHeight, ReadField(raw, CoreField::kHeight));
        WriteField(infoHeader, InfoField::kPlanes, ReadField(raw, CoreField::kPlanes));
        WriteField(infoHeader, InfoField::kBitCount, ReadField(raw, CoreField::kBitCount));
        layout.width = ReadField(raw, CoreField::kWidth);
        layout.height = ReadField(raw, CoreField::kHeight);
        layout.bitCount = static_cast<std::uint16_t>(ReadField(raw, CoreField::kBitCount));
        layout.compression = Compression::Rgb;
        rowOrder = RowOrder::BottomUp;
        return true;
    }
    if (size < kShortestHeaderSize) {
        Error why {ErrorCode::HeaderSize};
        why.headerSize = size;
        return Fail(why);
    }

    std::memcpy(infoHeader, raw, sizeof infoHeader);
    if (size < kInfoHeaderSize) {
        // A short (OS/2 2.x style) header: the fields it does not hold in
        // full read as 0.
        for (const HeaderField& field : InfoField::kShortHeaderFields) {
            if (field.offset + field.size > size)
                std::memset(infoHeader + field.offset, 0, field.size);
        }
    }
    layout.width = Width();
    layout.height = Height();
    layout.bitCount = biBitCount();
    layout.compression = static_cast<Compression>(biCompression());
    rowOrder = biHeight() < 0 ? RowOrder::TopDown : RowOrder::BottomUp;

    // Channel masks: inside a header of 52 bytes or more, else the words
    // after a 40-byte header, which the block read holds at the same
    // places. The alpha mask is the file's only where the file holds one:
    // inside a header of 56 bytes or more, or as the fourth word after a
    // 40-byte header of compression 6.
    layout.masks[0] = bV4RedMask();
    layout.masks[1] = bV4GreenMask();
    layout.masks[2] = bV4BlueMask();
    const bool alphaInFile =
        size >= kAlphaMaskHeaderSize || (size == kInfoHeaderSize && layout.compression == Compression::AlphaBitFields);
    layout.masks[3] = alphaInFile ? bV4AlphaMask() : 0;
    return true;
}

bool CBitmap::ReadPalette(ByteReader& in, const PixelLayout& layout)
{
    const std::uint32_t count = PaletteLength(layout.bitCount);
    if (count == 0)
        return true;
    if (!paletteStore_.Allocate(StoreAllocator::Standard(), static_cast<std::int32_t>(count)))
        return Fail(Error::Size(ErrorCode::OutOfMemory, Width(), Height()));

    in.Seek(layout.paletteOffset);
    if (layout.paletteEntrySize == 3) {
        // Core palettes hold 3-byte entries: blue, green, red.
        std::uint8_t raw[256 * 3];
        const std::size_t entries = in.Read(raw, count * 3) / 3;
        if (entries < count)
            Warn(WarningCode::ShortPalette, entries + 1, count);
        for (std::size_t i = 0; i < entries; ++i) {
            palette[4 * i + 0] = raw[3 * i + 0];
            palette[4 * i + 1] = raw[3 * i + 1];
            palette[4 * i + 2] = raw[3 * i + 2];
        }
        return true;
    }
    const std::size_t got = in.Read(palette, count * 4);
    // An entry the file cuts short is (0, 0, 0, 0), not half an entry.
    const std::size_t whole = got / 4 * 4;
    std::memset(palette + whole, 0, count * 4 - whole);
    if (whole < count * 4)
        Warn(WarningCode::ShortPalette, whole / 4 + 1, count);
    return true;
}

PaletteTable CBitmap::PaletteAsPixels() const
{
    PaletteTable table;
    std::memset(table.rgba, 0, sizeof table.rgba);
    for (std::int32_t i = 0; i < paletteCount && i < 256; ++i) {
        table.rgba[i][0] = palette[4 * i + 2];
        table.rgba[i][1] = palette[4 * i + 1];
        table.rgba[i][2] = palette[4 * i + 0];
        table.rgba[i][3] = palette[4 * i + 3];
    }
    return table;
}

RowDecoder CBitmap::UncompressedRows(const PixelLayout& layout, const PaletteTable& colours)
{
    const std::uint16_t bits = layout.bitCount;
    return [bits, colours](const std::uint8_t* row, std::size_t n, std::uint8_t* dst) {
        const auto& lut = colours.rgba;
        switch (bits) {
        case 1:
            for (std::size_t c = 0; c < n; ++c)
                std::memcpy(dst + 4 * c, lut[(row[c >> 3] >> (7 - (c & 7))) & 1], 4);
            break;
        case 4:
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint8_t byte = row[c >> 1];
                std::memcpy(dst + 4 * c, lut[(c & 1) ? (byte & 0x0F) : (byte >> 4)], 4);
            }
            break;
        case 8:
            for (std::size_t c = 0; c < n; ++c)
                std::memcpy(dst + 4 * c, lut[row[c]], 4);
            break;
        case 16:
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint16_t v = LoadLE16(row + 2 * c);
                dst[4 * c + 0] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
                dst[4 * c + 1] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
                dst[4 * c + 2] = static_cast<std::uint8_t>((v & 0x1F) << 3);
                dst[4 * c + 3] = 255;
            }
            break;
        case 24: {
            // A pixel's three bytes and the next one as a little-endian
            // word (blue, green, red), turned into red, green, blue, 255 and
            // stored as one: a load and a store each, but for the last
            // pixel, whose next byte may lie past the row.
            std::size_t c = 0;
            for (; c + 1 < n; ++c) {
                const std::uint32_t v = LoadLE32(row + 3 * c);
                WriteLE32(dst + 4 * c, ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | 0xFF000000u);
            }
            for (; c < n; ++c) {
                const std::uint8_t* src = row + 3 * c;
                dst[4 * c + 0] = src[2];
                dst[4 * c + 1] = src[1];
                dst[4 * c + 2] = src[0];
                dst[4 * c + 3] = 255;
            }
            break;
        }
        case 32:
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint8_t* src = row + 4 * c;
                dst[4 * c + 0] = src[2];
                dst[4 * c + 1] = src[1];
                dst[4 * c + 2] = src[0];
                dst[4 * c + 3] = src[3];
            }
            break;
        default:
            break;
        }
    };
}
