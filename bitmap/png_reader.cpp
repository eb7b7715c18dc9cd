// Reading a PNG through libpng's classic interface, into the same pixel
// store as a BMP: every colour type and bit depth, interlaced or not, as the
// samples are stored. No gamma, colour-profile or sRGB transform is applied
// (those chunks are not even read), as the BMP reader ignores its colour
// space fields. Samples below 8 bits are widened by repeating their bits, a
// 16-bit sample keeps its high byte, and tRNS becomes the alpha channel.
//
// libpng reports a fault by longjmp. That stays inside RunGuarded() below:
// the steps it runs call libpng and write into plain memory only, so that no
// C++ object lives in a frame a longjmp passes over.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include "bitmap.h"
#include "byte_reader.h"

namespace {

// What the callbacks and the steps share: the source, the bytes of it the
// caller has read already, and what went wrong.
struct PngContext {
    ByteReader* in = nullptr;
    const std::uint8_t* prefix = nullptr;  // served before the reader's bytes
    std::size_t prefixSize = 0;
    char message[200] = {};  // libpng's reason for the last fault
    bool readFailed = false;  // the source failed (its errno is the reader's)

    // What the file says, after ReadInfo.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int channels = 0;
    int passes = 1;
    bool hasAlpha = false;
    // A palette picture's colours (red, green, blue, alpha), and how many
    // the palette holds; its rows are read as one index a byte and turned
    // into colours by the reader, which refuses an index past the palette.
    bool indexed = false;
    std::uint8_t palette[256][4] = {};
    int paletteSize = 0;
    // Where ReadRows puts the rows: 4 bytes a pixel, row 0 the top row.
    std::uint8_t* pixels = nullptr;
};

PngContext& ContextOf(png_structp png)
{
    return *static_cast<PngContext*>(png_get_io_ptr(png));
}

void ReadData(png_structp png, png_bytep out, png_size_t n)
{
    PngContext& ctx = ContextOf(png);
    const std::size_t fromPrefix = n < ctx.prefixSize ? n : ctx.prefixSize;
    std::memcpy(out, ctx.prefix, fromPrefix);
    ctx.prefix += fromPrefix;
    ctx.prefixSize -= fromPrefix;
    const std::size_t rest = n - fromPrefix;
    if (rest > 0 && ctx.in->Read(out + fromPrefix, rest) != rest) {
        ctx.readFailed = ctx.in->ReadError() != 0;
        png_error(png, "the file ends before its image data does");
    }
}

void OnError(png_structp png, png_const_charp text)
{
    auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", text);
    png_longjmp(png, 1);
}

// Warnings are what libpng could read past and leaves out (an ancillary
// chunk it does not use): the picture is whole.
void OnWarning(png_structp, png_const_charp) { }

// The chunks that would change the samples' meaning, not the samples: they
// are skipped unread, so that a fault in one cannot refuse the picture.
const png_byte kSkippedChunks[] = {'c', 'H', 'R', 'M', 0,   'g', 'A', 'M', 'A', 0,   'i', 'C', 'C', 'P',
                                   0,   's', 'R', 'G', 'B', 0,   'i', 'T', 'X', 't', 0,   't', 'E', 'X',
                                   't', 0,   'z', 'T', 'X', 't', 0,   'e', 'X', 'I', 'f', 0};

// The chunks before the image data: the size, the colour type, the palette.
void ReadInfo(png_structp png, png_infop info)
{
    PngContext& ctx = ContextOf(png);
    png_set_sig_bytes(png, 8);
    // The program's own pixel limit is checked after this; libpng's
    // default (a million either way) is not the program's.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // A chunk that breaks the format fails the file, as a fatal one does.
    png_set_benign_errors(png, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                static_cast<int>(sizeof kSkippedChunks / 5));
    png_read_info(png, info);

    ctx.width = png_get_image_width(png, info);
    ctx.height = png_get_image_height(png, info);
    ctx.bitDepth = png_get_bit_depth(png, info);
    ctx.colourType = png_get_color_type(png, info);
    ctx.channels = png_get_channels(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    ctx.hasAlpha = (ctx.colourType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
}

// The transforms to 8-bit red, green, blue and alpha, or to a palette
// index a byte; libpng's row buffers are made here, so only once the
// size is known to be within the limit.
void SetTransforms(png_structp png, png_infop info)
{
    PngContext& ctx = ContextOf(png);
    if (ctx.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) == 0)
            png_error(png, "the palette picture has no palette");
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
        for (int i = 0; i < count && i < 256; ++i) {
            ctx.palette[i][0] = entries[i].red;
            ctx.palette[i][1] = entries[i].green;
            ctx.palette[i][2] = entries[i].blue;
            ctx.palette[i][3] = alpha != nullptr && i < alphaCount ? alpha[i] : 0xFF;
        }
        ctx.paletteSize = count;
        ctx.indexed = true;
        // One index a byte.
        png_set_packing(png);
        ctx.passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != static_cast<png_size_t>(ctx.width))
            png_error(png, "its palette indices cannot be read a byte each");
        return;
    }
    // Low bit depths to 8 bits by repeating the bits, tRNS to an alpha
    // channel.
    png_set_expand(png);
    // The high byte of each 16-bit sample.
    png_set_strip_16(png);
    if ((ctx.colourType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if (!ctx.hasAlpha)
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    ctx.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(ctx.width) * 4)
        png_error(png, "its pixels cannot be read as red, green, blue and alpha");
}

// Every row, straight into the store; an interlaced picture's passes each
// fill in their pixels of the same rows.
void ReadRows(png_structp png, png_infop info)
{
    PngContext& ctx = ContextOf(png);
    const std::size_t stride = static_cast<std::size_t>(ctx.width) * 4;
    for (int pass = 0; pass < ctx.passes; ++pass) {
        for (png_uint_32 y = 0; y < ctx.height; ++y)
            png_read_row(png, ctx.pixels + y * stride, nullptr);
    }
    // The end of the file is read too: its checksums, and a palette index
    // past the palette, which libpng finds only once every row is read.
    png_read_end(png, info);
}

// Runs one step with libpng's faults caught: false after a fault, with its
// reason in the context.
bool RunGuarded(void (*step)(png_structp, png_infop), png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    step(png, info);
    return true;
}

// The read structures, released however the reading ends.
class PngReadStruct {
public:
    explicit PngReadStruct(PngContext& ctx)
    {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, OnError, OnWarning);
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
            png_set_read_fn(png_, &ctx, ReadData);
        }
    }
    ~PngReadStruct() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    PngReadStruct(const PngReadStruct&) = delete;
    PngReadStruct& operator=(const PngReadStruct&) = delete;

    bool Made() const { return png_ != nullptr && info_ != nullptr; }
    bool Run(void (*step)(png_structp, png_infop)) { return RunGuarded(step, png_, info_); }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Turns the indices at the start of each row (a byte each) into the
// palette's colours, from the end back, in place. False, with the place of
// the first index past the palette in `message`, when there is one.
bool ExpandIndices(PngContext& ctx)
{
    const std::size_t width = ctx.width;
    for (png_uint_32 y = 0; y < ctx.height; ++y) {
        std::uint8_t* row = ctx.pixels + y * width * 4;
        for (std::size_t x = width; x-- > 0;) {
            const std::uint8_t index = row[x];
            if (index >= ctx.paletteSize) {
                std::snprintf(ctx.message, sizeof ctx.message,
                              "the pixel at column %zu of row %lu has palette index %u, and the palette holds %d "
                              "colours",
                              x + 1, static_cast<unsigned long>(y) + 1, static_cast<unsigned>(index), ctx.paletteSize);
                return false;
            }
            std::memcpy(row + 4 * x, ctx.palette[index], 4);
        }
    }
    return true;
}

}  // namespace

bool CBitmap::LoadPng(ByteReader& in, const std::uint8_t* prefix, std::size_t prefixSize)
{
    PngContext ctx;
    ctx.in = &in;
    ctx.prefix = prefix;
    ctx.prefixSize = prefixSize;
    auto failure = [&](const PngContext& c) {
        if (c.readFailed)
            return Fail(Error::System(ErrorCode::ReadInput, in.ReadError() > 0 ? in.ReadError() : 0));
        Error why {ErrorCode::BadPng};
        why.detail = c.message;
        return Fail(why);
    };

    PngReadStruct reading(ctx);
    if (!reading.Made())
        return Fail(Error::Size(ErrorCode::OutOfMemory, 0, 0));
    if (!reading.Run(ReadInfo))
        return failure(ctx);

    // Sizes in 64 bits, checked before anything picture-sized is allocated.
    const std::uint64_t width = ctx.width;
    const std::uint64_t height = ctx.height;
    const std::uint64_t count = width * height;
    const std::uint64_t limit = maxPixels < kMaxPixels ? maxPixels : kMaxPixels;
    if (count > limit)
        return Fail(Error::Size(ErrorCode::TooLarge, width, height, limit));
    if (!reading.Run(SetTransforms))
        return failure(ctx);
    if (count * 4 > std::numeric_limits<std::size_t>::max() || !AllocateStore(static_cast<std::int32_t>(count)))
        return Fail(Error::Size(ErrorCode::OutOfMemory, width, height));
    ctx.pixels = pixels;
    if (!reading.Run(ReadRows) || (ctx.indexed && !ExpandIndices(ctx)))
        return failure(ctx);

    // The picture as the info header of the same pixels as a top-down BMP
    // would describe it, with the PNG's own bits a pixel for the report.
    WriteField(infoHeader, InfoField::kSize, kInfoHeaderSize);
    WriteField(infoHeader, InfoField::kWidth, ctx.width);
    WriteField(infoHeader, InfoField::kHeight, 0u - ctx.height);
    WriteField(infoHeader, InfoField::kPlanes, 1);
    WriteField(infoHeader, InfoField::kBitCount, static_cast<std::uint32_t>(ctx.channels * ctx.bitDepth));
    rowOrder = RowOrder::TopDown;
    sourceFormat = SourceFormat::Png;
    alphaSource = ctx.hasAlpha ? AlphaSource::Own : AlphaSource::None;
    return true;
}
