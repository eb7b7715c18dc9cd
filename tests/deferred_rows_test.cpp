// A large uncompressed picture loaded from a file by path may leave its rows
// in the file until the header is written: the header, the pixels and the
// picture's alpha must be those of the rows as the file holds them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/deferred_rows.h"
#include "bitmap/dither.h"
#include "bitmap/pixel_format.h"
#include "dither_model.h"
#include "platform/byte_sink.h"
#include "platform/files.h"
#include "platform/ordered_work.h"
#include "temp_dir.h"
#include "test_image.h"

namespace {

std::uint32_t Next(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// A picture's file and the pixels it holds (stored rows, as the file
// orders them), worked out here from the pixel words.
struct Picture {
    Bytes file;
    std::vector<Rgba> pixels;
    std::size_t pixelStart = 0, stride = 0;
};

enum class Kind { Palette, Rgb555, Rgb24, Rgb32, Fields565, Fields888, Fields8888 };

Picture MakePicture(Kind kind, std::uint16_t bits, std::int32_t width, std::int32_t height, bool alpha = true)
{
    Picture p;
    std::uint32_t seed = static_cast<std::uint32_t>(width) * 31u + bits;
    const std::size_t columns = static_cast<std::size_t>(width);
    const std::size_t count = static_cast<std::size_t>(height < 0 ? -height : height);
    BmpFile bmp(width, height, bits);
    std::vector<Rgba> palette;
    if (kind == Kind::Palette) {
        for (int i = 0; i < (1 << bits); ++i) {
            const std::uint32_t v = Next(seed);
            const Rgba entry = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(i)};
            palette.push_back(entry);
            // Blue, green, red, reserved.
            bmp.palette.insert(bmp.palette.end(), {entry[2], entry[1], entry[0], entry[3]});
        }
    }
    if (kind == Kind::Fields565) {
        bmp.compression = 3;
        bmp.masks = {0xF800, 0x07E0, 0x001F};
    } else if (kind == Kind::Fields888) {
        bmp.compression = 3;
        bmp.masks = {0xFF0000, 0xFF00, 0xFF};
    } else if (kind == Kind::Fields8888) {
        bmp.compression = 3;
        bmp.headerSize = 124;
        bmp.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    }
    std::vector<std::vector<std::uint32_t>> rows(count);
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            std::uint32_t v = Next(seed) & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
            if (!alpha)
                v &= 0xFFFFFF;
            rows[r].push_back(v);
            const auto byte = [v](int shift) { return static_cast<std::uint8_t>(v >> shift); };
            // The field of `size` bits at `shift`, in the top bits of a byte.
            const auto field = [v](int shift, int size) {
                return static_cast<std::uint8_t>(((v >> shift) & ((1u << size) - 1)) << (8 - size));
            };
            switch (kind) {
            case Kind::Palette:
                p.pixels.push_back(palette[v]);
                break;
            case Kind::Rgb555:
                p.pixels.push_back({field(10, 5), field(5, 5), field(0, 5), 255});
                break;
            case Kind::Rgb24:
                p.pixels.push_back({byte(16), byte(8), byte(0), 255});
                break;
            case Kind::Rgb32:
            case Kind::Fields8888:
                p.pixels.push_back({byte(16), byte(8), byte(0), byte(24)});
                break;
            case Kind::Fields565:
                p.pixels.push_back({field(11, 5), field(5, 6), field(0, 5), 0});
                break;
            case Kind::Fields888:
                p.pixels.push_back({byte(16), byte(8), byte(0), 0});
                break;
            }
        }
    }
    bmp.pixelData = PackRows(bits, rows);
    p.file = bmp.Build();
    p.pixelStart = p.file.size() - bmp.pixelData.size();
    p.stride = bmp.pixelData.size() / count;
    return p;
}

void Put(const std::string& path, const Bytes& bytes)
{
    ASSERT_TRUE(WriteFile(path, bytes));
}

std::string Header(CBitmap& image, const HeaderOptions& options = HeaderOptions {})
{
    std::string text;
    StringSink sink(text);
    EXPECT_TRUE(image.WriteHeader(sink, "img", options));
    return text;
}

// The elements of a braced list.
std::vector<std::uint8_t> ListBytes(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::size_t at = text.find("= {");
    while (at != std::string::npos && (at = text.find("0x", at)) != std::string::npos) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
        at += 2;
    }
    return bytes;
}

// The array's bytes: the prologue's low 8 bits, then each row's codes, top
// row first.
std::vector<std::uint8_t> ArrayBytes(std::int32_t width, std::int32_t height, const std::vector<Rgba>& pixels)
{
    const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
    const std::size_t columns = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> bytes = {8, static_cast<std::uint8_t>(rows), static_cast<std::uint8_t>(width)};
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t stored = height < 0 ? i : rows - 1 - i;
        for (std::size_t c = 0; c < columns; ++c)
            bytes.push_back(static_cast<std::uint8_t>(Rgb332Code(pixels[stored * columns + c])));
    }
    return bytes;
}

// The array's bytes dithered, by the model of the dithering.
std::vector<std::uint8_t> DitheredBytes(std::int32_t width, std::int32_t height, const std::vector<Rgba>& pixels)
{
    RgbPicture picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    for (std::size_t i = 0; i < picture.height; ++i) {
        const std::size_t stored = height < 0 ? i : picture.height - 1 - i;
        for (std::size_t c = 0; c < picture.width; ++c) {
            const Rgba& p = pixels[stored * picture.width + c];
            picture.rgb.insert(picture.rgb.end(), {p[0], p[1], p[2]});
        }
    }
    std::vector<std::uint8_t> bytes = {8, static_cast<std::uint8_t>(picture.height),
                                       static_cast<std::uint8_t>(picture.width)};
    const std::vector<std::uint8_t> codes = ModelCodes(picture);
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

bool AnyAlpha(const std::vector<Rgba>& pixels)
{
    for (const Rgba& p : pixels) {
        if (p[3] != 0)
            return true;
    }
    return false;
}

TEST(DeferredRows, RowsLeftInTheFileGiveTheHeaderPixelsAndAlphaTheFileHolds)
{
    // Every uncompressed layout, odd widths (padded rows), both row
    // orders, just past the size from which rows are left in the file.
    struct Case {
        const char* name;
        Kind kind;
        std::uint16_t bits;
        std::int32_t width, height;
        bool alpha;
    } cases[] = {
        {"1 bit", Kind::Palette, 1, 641, 410, true},
        {"4 bits", Kind::Palette, 4, 643, -409, true},
        {"8 bits, top-down", Kind::Palette, 8, 640, -410, true},
        {"16 bits", Kind::Rgb555, 16, 641, 410, true},
        {"24 bits", Kind::Rgb24, 24, 1, 262144, true},
        {"24 bits, top-down", Kind::Rgb24, 24, 645, -407, true},
        {"32 bits", Kind::Rgb32, 32, 640, 410, true},
        {"32 bits without alpha", Kind::Rgb32, 32, 640, 410, false},
        {"5-6-5 fields", Kind::Fields565, 16, 641, 410, true},
        {"8-8-8 fields", Kind::Fields888, 32, 640, 410, true},
        {"8-8-8-8 fields in a V5 header", Kind::Fields8888, 32, 640, -410, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = MakePicture(c.kind, c.bits, c.width, c.height, c.alpha);
        Put(dir / "in.bmp", p.file);
        CBitmap image;
        image.deferRows = true;
        ASSERT_TRUE(image.Load(dir / "in.bmp"));
        ASSERT_NE(image.Deferred(), nullptr);
        EXPECT_EQ(image.pixels, nullptr);  // no store
        EXPECT_TRUE(image.warnings.empty());
        EXPECT_TRUE(Header(image) == ReferenceHeader(c.width, c.height, p.pixels));
        // The definition that holds the list and the strings reads the rows
        // twice; its list holds the bytes.
        HeaderOptions definition;
        definition.kind = DefinitionHeader {"img.h", DefinitionForm::Auto};
        EXPECT_TRUE(ListBytes(Header(image, definition)) == ArrayBytes(c.width, c.height, p.pixels));
        // The bytes alone, and dithered (in order, from the file too).
        std::string raw;
        StringSink rawSink(raw);
        ASSERT_TRUE(image.WriteRaw(rawSink, HeaderOptions {}));
        EXPECT_TRUE(std::vector<std::uint8_t>(raw.begin(), raw.end()) == ArrayBytes(c.width, c.height, p.pixels));
        definition.kind = DefinitionHeader {"img.h", DefinitionForm::List};
        definition.dither = true;
        EXPECT_TRUE(ListBytes(Header(image, definition)) == DitheredBytes(c.width, c.height, p.pixels));
        EXPECT_EQ(image.HasAlpha(), c.kind == Kind::Fields8888 || (c.kind == Kind::Rgb32 && AnyAlpha(p.pixels)));
        ASSERT_TRUE(image.SettleRows());
        EXPECT_EQ(image.Deferred(), nullptr);
        EXPECT_TRUE(AllPixels(image) == p.pixels);
    }
}

TEST(DeferredRows, RowsTheFileNoLongerHoldsAreBlackAsInAFileCutBeforeLoading)
{
    // The file is cut after loading: five whole rows and half the sixth
    // are left. The header is written top row first: from the file's end
    // back for a bottom-up picture, so the rows gone come first; from its
    // start for a top-down one, so they come after rows that were read,
    // into memory that held those rows.
#ifdef BMP332_MEMORY_FILES
    GTEST_SKIP() << "a memory file keeps its bytes while it is open: it cannot be cut under its reader";
#endif
    TempDir dir;
    for (const std::int32_t height : {1000, -1000}) {
        SCOPED_TRACE(height);
        const std::int32_t width = 700;
        Picture p = MakePicture(Kind::Rgb24, 24, width, height);
        Put(dir / "in.bmp", p.file);
        CBitmap image;
        image.deferRows = true;
        ASSERT_TRUE(image.Load(dir / "in.bmp"));
        ASSERT_NE(image.Deferred(), nullptr);
        const std::size_t kept = p.pixelStart + 5 * p.stride + p.stride / 2;
        std::filesystem::resize_file(dir / "in.bmp", kept);
        // Half a row of 2100 bytes holds 350 whole pixels.
        for (std::size_t k = 5 * width + 350; k < p.pixels.size(); ++k)
            p.pixels[k] = {0, 0, 0, 0};
        EXPECT_TRUE(Header(image) == ReferenceHeader(width, height, p.pixels));
        ASSERT_TRUE(image.SettleRows());
        EXPECT_TRUE(AllPixels(image) == p.pixels);
    }
}

TEST(DeferredRows, OnlyALargePictureWholeInASeekableFileIsLeftUndecoded)
{
    TempDir dir;
    const Picture large = MakePicture(Kind::Rgb24, 24, 640, 410);
    Bytes cut(large.file.begin(), large.file.end() - 1);
    BmpFile rle(640, 410, 8);
    rle.compression = 1;
    rle.palette = Bytes(256 * 4, 7);
    for (int r = 0; r < 410; ++r) {
        for (int k = 0; k < 5; ++k)
            rle.pixelData.insert(rle.pixelData.end(), {128, static_cast<std::uint8_t>(r)});
        rle.pixelData.insert(rle.pixelData.end(), {0, 0});
    }
    rle.pixelData.insert(rle.pixelData.end(), {0, 1});
    // A run that passes its row's end into the next row.
    BmpFile spill = rle;
    spill.pixelData.insert(spill.pixelData.begin(), {200, 1});
    struct Case {
        const char* name;
        Bytes file;
        bool deferRows, deferred;
    } cases[] = {
        {"large", large.file, true, true},
        {"not asked to", large.file, false, false},
        {"one byte short", cut, true, false},
        {"small", MakePicture(Kind::Rgb24, 24, 640, 409).file, true, false},
        {"a row longer than a run", MakePicture(Kind::Palette, 8, 65537, 4).file, true, false},
        {"run-length encoded, where threads decode it", rle.Build(), true, OrderedWork::Threads(4) > 0},
        {"run-length, a run past its row's end", spill.Build(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(dir / "in.bmp", c.file);
        CBitmap image;
        image.deferRows = c.deferRows;
        ASSERT_TRUE(image.Load(dir / "in.bmp"));
        EXPECT_EQ(image.Deferred() != nullptr, c.deferred);
        EXPECT_EQ(image.pixels == nullptr, c.deferred);
        // Read from an input file the caller keeps, nothing is left there.
        std::FILE* file = OpenFile(dir / "in.bmp", "rb");
        ASSERT_NE(file, nullptr);
        InputFile input;
        input.Adopt(file);
        ASSERT_TRUE(image.Load(input));
        EXPECT_EQ(image.Deferred(), nullptr);
        std::fclose(file);
    }
}

// Run-length data of stored rows of palette indices (-1: a pixel no
// command stores, skipped by a delta): repeats as encoded runs, the rest as
// absolute runs padded to a 16-bit boundary of the file (whose data starts
// at `offset`), an end of line after each row; `unended` leaves the last
// rows and the end-of-bitmap mark out.
Bytes RunLengthData(const std::vector<std::vector<int>>& rows, bool fourBit, std::size_t offset, std::size_t unended)
{
    Bytes d;
    for (std::size_t r = 0; r + unended < rows.size(); ++r) {
        const std::vector<int>& row = rows[r];
        std::size_t x = 0;
        while (x < row.size()) {
            std::size_t n = 1;
            while (x + n < row.size() && n < 255 && row[x + n] == row[x])
                ++n;
            if (row[x] < 0) {
                d.insert(d.end(), {0, 2, static_cast<std::uint8_t>(n), 0});
            } else if (n >= 3 || x + n == row.size()) {
                const unsigned v = static_cast<unsigned>(row[x]);
                d.insert(d.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(fourBit ? v * 17 : v)});
            } else {
                // Up to the next repeat or skip, at least 3.
                n = 0;
                while (x + n < row.size() && n < 254 && row[x + n] >= 0 &&
                       !(x + n + 2 < row.size() && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]))
                    ++n;
                if (n < 3) {
                    d.insert(d.end(), {1, static_cast<std::uint8_t>(fourBit ? row[x] * 17 : row[x])});
                    n = 1;
                } else {
                    d.insert(d.end(), {0, static_cast<std::uint8_t>(n)});
                    for (std::size_t i = 0; i < n; i += fourBit ? 2 : 1) {
                        const int hi = row[x + i], lo = fourBit && i + 1 < n ? row[x + i + 1] : 0;
                        d.push_back(static_cast<std::uint8_t>(fourBit ? hi * 16 + lo : hi));
                    }
                    if ((offset + d.size()) & 1)
                        d.push_back(0);
                }
            }
            x += n;
        }
        d.insert(d.end(), {0, 0});
    }
    if (unended == 0)
        d.insert(d.end(), {0, 1});
    return d;
}

TEST(DeferredRows, RunLengthRowsWithinTheirRowsGiveTheHeaderPixelsAndWarningsTheDataHolds)
{
    // Rows of short repeats, noise and skipped pixels; an odd offset of the
    // data, which moves the padding; data that ends early.
    if (OrderedWork::Threads(4) == 0)
        GTEST_SKIP() << "with one core or no threads, run-length rows are decoded into the store (the RunLength tests)";
    struct Case {
        const char* name;
        bool fourBit;
        std::int32_t width, height;
        std::uint32_t gap;
        std::size_t unended;
    } cases[] = {
        {"RLE8", false, 700, 400, 0, 0},
        {"RLE4", true, 701, 400, 0, 0},
        {"RLE8 at an odd offset", false, 700, 400, 1, 0},
        {"RLE4 at an odd offset", true, 703, 400, 3, 0},
        {"RLE8 ending 7 rows early", false, 700, 400, 0, 7},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t seed = static_cast<std::uint32_t>(c.width) + c.gap;
        const int colours = c.fourBit ? 16 : 256;
        BmpFile bmp(c.width, c.height, c.fourBit ? 4 : 8);
        bmp.compression = c.fourBit ? 2 : 1;
        bmp.gap = c.gap;
        std::vector<Rgba> palette;
        for (int i = 0; i < colours; ++i) {
            const std::uint32_t v = Next(seed);
            palette.push_back({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), 0});
            bmp.palette.insert(bmp.palette.end(), {palette.back()[2], palette.back()[1], palette.back()[0], 0});
        }
        std::vector<std::vector<int>> rows(static_cast<std::size_t>(c.height));
        std::vector<Rgba> pixels;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            while (rows[r].size() < static_cast<std::size_t>(c.width)) {
                const std::uint32_t v = Next(seed);
                const int index = (v & 7) == 0 ? -1 : static_cast<int>((v >> 4) % static_cast<unsigned>(colours));
                const std::size_t n =
                    std::min<std::size_t>(1 + (v >> 12) % 6, static_cast<std::size_t>(c.width) - rows[r].size());
                rows[r].insert(rows[r].end(), n, index);
            }
            for (int index : rows[r])
                pixels.push_back(index < 0 || r + c.unended >= rows.size() ? Rgba {0, 0, 0, 0}
                                                                           : palette[static_cast<std::size_t>(index)]);
        }
        const std::size_t offset = 14 + 40 + bmp.palette.size() + c.gap;
        bmp.pixelData = RunLengthData(rows, c.fourBit, offset, c.unended);
        Put(dir / "in.bmp", bmp.Build());
        CBitmap image;
        image.deferRows = true;
        ASSERT_TRUE(image.Load(dir / "in.bmp"));
        ASSERT_NE(image.Deferred(), nullptr);
        EXPECT_EQ(image.pixels, nullptr);
        if (c.unended > 0) {
            ASSERT_EQ(image.warnings.size(), 1u);
            EXPECT_EQ(image.warnings[0].code, WarningCode::RunsUnended);
            EXPECT_EQ(image.warnings[0].at, static_cast<std::uint64_t>(c.height) - c.unended + 1);
        } else {
            EXPECT_TRUE(image.warnings.empty());
        }
        EXPECT_TRUE(Header(image) == ReferenceHeader(c.width, c.height, pixels));
        ASSERT_TRUE(image.SettleRows());
        EXPECT_TRUE(AllPixels(image) == pixels);
    }
}

TEST(DeferredRows, RunLengthRowsLeftInTheFileAreTheDecodersWhateverTheCommands)
{
    // Each stream's rows, left in the file, against the same file decoded
    // into the store: the same pixels and warnings, and rows left in the
    // file only where every command keeps within its row.
    if (OrderedWork::Threads(4) == 0)
        GTEST_SKIP() << "with one core or no threads, run-length rows are decoded into the store (the RunLength tests)";
    constexpr std::uint8_t kWidth = 200;  // the picture is 200 x 2000
    constexpr std::int32_t kHeight = 2000;
    // Row r: two runs of 100, of index r and r + 1, then the end of the line.
    auto plain = [](std::size_t from, std::size_t to) {
        Bytes d;
        for (std::size_t r = from; r < to; ++r)
            d.insert(d.end(), {100, static_cast<std::uint8_t>(r), 100, static_cast<std::uint8_t>(r + 1), 0, 0});
        return d;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes d;
        for (const Bytes& p : parts)
            d.insert(d.end(), p.begin(), p.end());
        return d;
    };
    struct Case {
        const char* name;
        Bytes data;
        bool leftInFile;
    } cases[] = {
        {"ends of lines and of the bitmap", join({plain(0, kHeight), {0, 1}}), true},
        {"the last row's end and no end mark", plain(0, kHeight), true},
        // Row 10 skips 3 rows and 7 pixels down from pixel 50, then fills
        // its row; the rows skipped are black.
        {"a delta down rows", join({plain(0, 10), {50, 9, 0, 2, 7, 3, 143, 8, 0, 0}, plain(14, kHeight), {0, 1}}),
         true},
        {"a delta along its row", join({plain(0, 5), {20, 1, 0, 2, 30, 0, 150, 2, 0, 0}, plain(6, kHeight)}), true},
        {"an absolute run with padding",
         join({plain(0, 7), {0, 3, 1, 2, 3, 0, 197, 4, 0, 0}, plain(8, kHeight), {0, 1}}), true},
        {"a delta out of the picture", join({plain(0, kHeight - 1), {0, 2, 0, 9}}), true},
        {"data ending inside an absolute run", join({plain(0, 30), {0, 50, 1, 2, 3}}), true},
        {"data ending inside a delta", join({plain(0, 30), {0, 2, 5}}), true},
        {"a run past its row's end", join({plain(0, 3), {150, 1, 100, 2, 0, 0}, plain(4, kHeight)}), false},
        {"an absolute run past its row's end", join({plain(0, 3), {190, 1, 0, 20}, Bytes(20, 5), plain(4, kHeight)}),
         false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFile bmp(kWidth, kHeight, 8);
        bmp.compression = 1;
        for (int i = 0; i < 256; ++i)
            bmp.palette.insert(bmp.palette.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                                   static_cast<std::uint8_t>(i * 7), 0});
        bmp.pixelData = c.data;
        Put(dir / "in.bmp", bmp.Build());
        CBitmap left, stored;
        left.deferRows = true;
        ASSERT_TRUE(left.Load(dir / "in.bmp"));
        ASSERT_TRUE(stored.Load(dir / "in.bmp"));
        ASSERT_EQ(stored.Deferred(), nullptr);
        EXPECT_EQ(left.Deferred() != nullptr, c.leftInFile);
        ASSERT_EQ(left.warnings.size(), stored.warnings.size());
        for (std::size_t i = 0; i < stored.warnings.size(); ++i) {
            EXPECT_EQ(left.warnings[i].code, stored.warnings[i].code);
            EXPECT_EQ(left.warnings[i].at, stored.warnings[i].at);
        }
        EXPECT_TRUE(Header(left) == Header(stored));
        ASSERT_TRUE(left.SettleRows());
        EXPECT_TRUE(AllPixels(left) == AllPixels(stored));

        // The data scanned as it arrives, a byte more than the scan asks
        // for at a time, as whole.
        struct Trickle final : rle::ArrivingData {
            const Bytes& bytes;
            std::size_t there = 0;
            explicit Trickle(const Bytes& b)
                : bytes(b)
            {
            }
            const std::uint8_t* Data() const override { return bytes.data(); }
            std::size_t WaitFor(std::size_t n) override
            {
                there = std::max(there, std::min(n < bytes.size() ? n + 1 : n, bytes.size()));
                return there;
            }
        } trickle(c.data);
        PixelLayout layout;
        layout.width = kWidth;
        layout.height = static_cast<std::uint32_t>(kHeight);
        std::vector<rle::RowStart> startsWhole, startsArriving;
        std::vector<Warning> warningsWhole, warningsArriving;
        const bool whole = rle::ScanRows(c.data.data(), c.data.size(), 0, layout, false, startsWhole, warningsWhole);
        EXPECT_EQ(rle::ScanRows(trickle, 0, layout, false, startsArriving, warningsArriving), whole);
        EXPECT_EQ(whole, c.leftInFile);
        if (whole) {
            ASSERT_EQ(startsArriving.size(), startsWhole.size());
            for (std::size_t y = 0; y < startsWhole.size(); ++y) {
                EXPECT_EQ(startsArriving[y].offset, startsWhole[y].offset) << "row " << y;
                EXPECT_EQ(startsArriving[y].x, startsWhole[y].x) << "row " << y;
            }
            EXPECT_EQ(warningsArriving.size(), warningsWhole.size());
        }
    }
}

TEST(DeferredRows, DitheredRowsAreTheModelsWhateverTheRunsTheBandsAndWhereTheRowsAre)
{
    // Large dithered pictures are worked out a run of whole bands at a
    // time, each band on its run's thread once the band above has got far
    // enough: runs of several bands, a last band and run cut short, runs
    // rounded up to whole bands, a band longer than a run, rows in the file
    // (both orders) and in the store, and rows too long for runs, which the
    // ditherer's own threads work out; bands of 16 rows and of 8.
    struct Case {
        const char* name;
        std::int32_t width, height;
        bool inFile;
    } cases[] = {
        {"runs of several bands, the last cut short, top-down", 1000, -300, true},
        {"runs of 21 rows, rounded to whole bands", 3000, 101, true},
        {"a band of more codes than a run", 5000, 60, true},
        {"rows in the store", 700, 401, false},
        {"rows too long for runs of 16-row bands", 8200, 33, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const Picture p = MakePicture(Kind::Rgb24, 24, c.width, c.height);
        const std::vector<std::uint8_t> expected = DitheredBytes(c.width, c.height, p.pixels);
        std::vector<std::uint8_t> placed = expected;
        for (std::size_t k = 3; k < placed.size(); ++k)
            placed[k] = ToLayout(placed[k], ByteLayout::BBGGGRRR);
        Put(dir / "in.bmp", p.file);
        for (const bool narrow : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (narrow ? ", bands of 8 rows" : ", the widest bands"));
            Ditherer::UseNarrowBandsForTesting(narrow);
            CBitmap image;
            image.deferRows = c.inFile;
            ASSERT_TRUE(image.Load(dir / "in.bmp"));
            ASSERT_EQ(image.Deferred() != nullptr, c.inFile);
            HeaderOptions options;
            options.kind = DefinitionHeader {"img.h", DefinitionForm::List};
            options.dither = true;
            EXPECT_TRUE(ListBytes(Header(image, options)) == expected);
            options.layout = ByteLayout::BBGGGRRR;
            EXPECT_TRUE(ListBytes(Header(image, options)) == placed) << "in another layout";
        }
        Ditherer::UseNarrowBandsForTesting(false);
    }
}

TEST(DeferredRows, AFailedReadIsTheInputsReadError)
{
    // A file the reader cannot read from: opened for writing only.
    TempDir dir;
    std::FILE* file = std::fopen((dir / "out").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    auto input = std::make_unique<InputFile>();
    input->Adopt(file);
    PixelLayout layout;
    layout.width = 4;
    layout.height = 2;
    layout.bitCount = 24;
    layout.stride = 12;
    DeferredRows rows(
        layout, 54, [](const std::uint8_t*, std::size_t, std::uint8_t*) {}, RowOrder::BottomUp);
    rows.Own(std::move(input));
    std::vector<std::uint8_t> raw;
    std::size_t got = 1;
    EXPECT_FALSE(rows.Read(0, 2, raw, got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(rows.error().code, ErrorCode::ReadInput);
    std::vector<std::uint8_t> store(4 * 4 * 2);
    EXPECT_FALSE(rows.DecodeAll(store.data()));
    std::fclose(file);
}

}  // namespace
