// The C header text, byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "test_image.h"

namespace {

const char kTop[] = "/* header format : Bits Height Width */\nconst unsigned char img[] = {\n";

std::string Format(const CBitmap& image, const std::string& name = "img")
{
    std::string text;
    image.FormatHeader(name, text);
    return text;
}

TEST(HeaderText, TwoByTwoImageIsWrittenTopRowFirst)
{
    CBitmap image;
    SetImage(image, 2, 2, {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}});
    EXPECT_EQ(Format(image), std::string(kTop) + "  0x8, 0x2, 0x2,\n  0x03, 0xff, \n  0xe0, 0x1c, \n};");
}

TEST(HeaderText, TopDownImageIsWrittenTopRowFirstToo)
{
    CBitmap image;
    SetImage(image, 2, -2, {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}});
    EXPECT_EQ(Format(image), std::string(kTop) + "  0x8, 0x2, 0x2,\n  0xe0, 0x1c, \n  0x03, 0xff, \n};");
}

TEST(HeaderText, EmptyImagesKeepThePrologueAndEmptyRows)
{
    struct Case {
        std::int32_t width, height;
        const char* body;
    } cases[] = {
        {0, 0, "  0x8, 0x0, 0x0,\n};"},
        {0, 2, "  0x8, 0x2, 0x0,\n  \n  \n};"},
        {3, 0, "  0x8, 0x0, 0x3,\n};"},
    };
    for (const Case& c : cases) {
        CBitmap image;
        SetImage(image, c.width, c.height, {});
        EXPECT_EQ(Format(image), std::string(kTop) + c.body);
    }
}

TEST(HeaderText, PrologueIsLowerCaseHexWithoutLeadingZeros)
{
    CBitmap image;
    SetImage(image, 300, 200, std::vector<Rgba>(300 * 200));
    const std::string text = Format(image);
    const std::string prologue = "\n  0x8, 0xc8, 0x12c,\n";
    EXPECT_EQ(text.compare(std::string(kTop).size() - 1, prologue.size(), prologue), 0);
    // Every row on its own line: 200 rows of 300 elements of "0xNN, ".
    EXPECT_EQ(text.size(), std::string(kTop).size() + 19 + 200 * (3 + 300 * 6) + 3);
}

TEST(HeaderText, ArrayNameIsInsertedUnchanged)
{
    CBitmap image;
    SetImage(image, 0, 0, {});
    EXPECT_EQ(Format(image, "my_logo %s"),
              "/* header format : Bits Height Width */\nconst unsigned char my_logo %s[] = {\n  0x8, 0x0, 0x0,\n};");
}

TEST(Rgb332, EachChannelKeepsItsTopBitsWithoutRounding)
{
    struct Case {
        Rgba pixel;
        const char* text;
    } cases[] = {
        {{0x1F, 0x3F, 0x7F, 0}, "0x05"}, {{0x20, 0x20, 0x40, 0}, "0x25"},    {{0xFF, 0x00, 0xFF, 0}, "0xe3"},
        {{0xFF, 0xFF, 0xFF, 0}, "0xff"}, {{0x00, 0x00, 0x00, 0xFF}, "0x00"},  // alpha plays no part
        {{0xE0, 0x00, 0x00, 0}, "0xe0"}, {{0x00, 0xE0, 0x00, 0}, "0x1c"},    {{0x00, 0x00, 0xC0, 0}, "0x03"},
    };
    for (const Case& c : cases) {
        CBitmap image;
        SetImage(image, 1, 1, {c.pixel});
        EXPECT_EQ(Format(image), std::string(kTop) + "  0x8, 0x1, 0x1,\n  " + c.text + ", \n};");
    }
}

TEST(HeaderText, RowsLongerThanTheWriteBufferStayWhole)
{
    // 200000 pixels of 6 characters is more than one output block.
    const std::int32_t width = 200000;
    std::vector<Rgba> pixels(2 * width);
    for (std::size_t k = 0; k < pixels.size(); ++k)
        pixels[k] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 3), static_cast<std::uint8_t>(k >> 6),
                     0};
    CBitmap image;
    SetImage(image, width, 2, pixels);
    const std::string text = Format(image);
    std::string expected = std::string(kTop) + "  0x8, 0x2, 0x30d40,";
    char element[8];
    for (int row = 1; row >= 0; --row) {
        expected += "\n  ";
        for (std::int32_t c = 0; c < width; ++c) {
            const Rgba& p = pixels[static_cast<std::size_t>(row * width + c)];
            std::snprintf(element, sizeof element, "0x%02x, ", (p[0] & 0xE0) | ((p[1] >> 5) << 2) | (p[2] >> 6));
            expected += element;
        }
    }
    expected += "\n};";
    EXPECT_EQ(text, expected);
}

}  // namespace

namespace {

// The bytes of the definition's string-literal form, read as a C compiler
// reads a literal: every line that begins a piece, `"` up to the closing
// `"`, its characters and its escapes (octal of one to three digits, hex,
// and the simple ones), in order. Counts the pieces. Fails where the text
// is not the shortest the rules give: a character outside printable ASCII
// or an unescaped '?' (a trigraph could start), an octal escape of a byte
// that has a shorter spelling, three octal digits where fewer would do (no
// digit 0 to 7 follows), and a line longer than C's minimum of 4,095.
std::vector<std::uint8_t> StringBytes(const std::string& text, std::size_t& pieces)
{
    std::vector<std::uint8_t> bytes;
    pieces = 0;
    std::size_t at = 0;
    while ((at = text.find("\n\"", at)) != std::string::npos) {
        const std::size_t line = at + 1;
        at += 2;
        ++pieces;
        while (at < text.size() && text[at] != '"') {
            const char c = text[at++];
            if (c != '\\') {
                EXPECT_TRUE(c >= 0x20 && c <= 0x7E && c != '?') << "character " << int(c) << " as itself";
                bytes.push_back(static_cast<std::uint8_t>(c));
                continue;
            }
            const char e = text[at];
            if (e >= '0' && e <= '7') {
                unsigned v = 0;
                int digits = 0;
                for (; digits < 3 && text[at] >= '0' && text[at] <= '7'; ++digits)
                    v = v * 8 + static_cast<unsigned>(text[at++] - '0');
                EXPECT_FALSE((v >= 0x20 && v <= 0x7E) || (v >= 7 && v <= 13)) << "byte " << v << " needs no octal";
                const bool digitFollows = text[at] >= '0' && text[at] <= '7';
                const int fewest = v < 8 ? 1 : v < 64 ? 2 : 3;
                EXPECT_EQ(digits, digitFollows ? 3 : fewest) << "octal escape of " << v;
                bytes.push_back(static_cast<std::uint8_t>(v));
            } else {
                static const char kSimple[] = "a\ab\bt\tn\nv\vf\fr\r\"\"\\\\??";
                const char* simple = std::strchr(kSimple, e);
                EXPECT_TRUE(simple != nullptr && (simple - kSimple) % 2 == 0) << "escape \\" << e;
                bytes.push_back(static_cast<std::uint8_t>(simple != nullptr ? simple[1] : 0));
                ++at;
            }
        }
        EXPECT_EQ(text.compare(at, 2, "\"\n"), 0) << "a piece ends its line";
        EXPECT_LE(at + 1 - line, 4095u) << "a line of " << at + 1 - line << " characters";
    }
    return bytes;
}

// The bytes of the braced list: every "0x.." element after the opening brace.
std::vector<std::uint8_t> ListBytes(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::size_t at = text.find("= {");
    while ((at = text.find("0x", at)) != std::string::npos) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16) & 0xFF));
        at += 2;
    }
    return bytes;
}

// The definition of `image` with `options`, as the braced list and as
// string literals.
struct Definitions {
    std::string list, strings;
};

Definitions FormatBothForms(const CBitmap& image, HeaderOptions options)
{
    Definitions d;
    options.kind = DefinitionHeader {"img.h", DefinitionForm::List};
    image.FormatHeader("img", d.list, options);
    options.kind = DefinitionHeader {"img.h", DefinitionForm::Strings};
    image.FormatHeader("img", d.strings, options);
    return d;
}

TEST(DefinitionText, StringPiecesHoldTheListsBytesAcrossPieceBorders)
{
    // A literal for the prologue and one for each row, each cut into pieces
    // of at most 1,023 bytes: rows around one, two and three pieces, with
    // and without the prologue, and the smallest pictures.
    struct Case {
        std::int32_t width, height;
        bool prologue;
        std::size_t pieces;
    } cases[] = {
        {1023, 1, true, 2},  {1024, 1, false, 2}, {2046, 1, false, 2}, {2047, 1, true, 4},
        {16, 16, false, 16}, {1, 1, true, 2},     {1, 1, false, 1},    {0, 0, true, 1},
        {300, 2, true, 3},   {1023, 2, false, 2}, {1024, 3, false, 6}, {3069, 1, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.prologue ? "" : ", no prologue"));
        std::vector<Rgba> pixels;
        // Codes that run through every byte value, the printable ones and
        // those that must be escaped, in every order.
        for (std::int32_t k = 0; k < c.width * c.height; ++k)
            pixels.push_back({static_cast<std::uint8_t>(k * 37), static_cast<std::uint8_t>(k * 91),
                              static_cast<std::uint8_t>(k * 13), 0});
        CBitmap image;
        SetImage(image, c.width, c.height, pixels);
        HeaderOptions options;
        options.prologue = c.prologue;
        const Definitions d = FormatBothForms(image, options);

        std::size_t pieces = 0;
        const std::vector<std::uint8_t> expected = ListBytes(d.list);
        EXPECT_EQ(expected.size(), static_cast<std::size_t>(c.width * c.height) + (c.prologue ? 3 : 0));
        EXPECT_EQ(StringBytes(d.strings, pieces), expected);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(d.strings.find("\"\""), std::string::npos) << "no empty piece";
    }
}

TEST(DefinitionText, StringPiecesHoldEveryByteValueAfterEveryOther)
{
    // Each row holds every code once; the rows shift them, so that each
    // code follows many others (a digit after an escape, "?" after "?").
    const std::int32_t width = 256, height = 4;
    const unsigned steps[height] = {1, 7, 63, 255};
    std::vector<Rgba> pixels;
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t c = 0; c < width; ++c) {
            const unsigned v = (static_cast<unsigned>(c) * steps[r]) & 0xFF;
            pixels.push_back({static_cast<std::uint8_t>(v & 0xE0), static_cast<std::uint8_t>((v << 3) & 0xE0),
                              static_cast<std::uint8_t>((v << 6) & 0xC0), 0});
        }
    }
    CBitmap image;
    SetImage(image, width, height, pixels);
    HeaderOptions options;
    options.prologue = false;
    const std::string strings = FormatBothForms(image, options).strings;
    std::vector<std::uint8_t> expected;
    for (std::int32_t r = height; r-- > 0;) {
        for (std::int32_t c = 0; c < width; ++c)
            expected.push_back(static_cast<std::uint8_t>((static_cast<unsigned>(c) * steps[r]) & 0xFF));
    }
    std::size_t pieces = 0;
    EXPECT_EQ(StringBytes(strings, pieces), expected);
    EXPECT_EQ(pieces, 4u);
}

TEST(DefinitionText, DitheredStringsHoldTheDitheredListsBytes)
{
    // Taller than a band of either height, so that bands meet inside pieces.
    const std::int32_t width = 37, height = 40;
    std::vector<Rgba> pixels;
    for (std::int32_t k = 0; k < width * height; ++k)
        pixels.push_back(
            {static_cast<std::uint8_t>(k * 7), static_cast<std::uint8_t>(k * 3), static_cast<std::uint8_t>(k * 5), 0});
    CBitmap image;
    SetImage(image, width, height, pixels);
    HeaderOptions options;
    options.dither = true;
    const Definitions d = FormatBothForms(image, options);
    std::size_t pieces = 0;
    EXPECT_EQ(StringBytes(d.strings, pieces), ListBytes(d.list));
}

}  // namespace
