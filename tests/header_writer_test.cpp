// The C header text, byte for byte.
#include <gtest/gtest.h>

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
    struct Case { std::int32_t width, height; const char* body; } cases[] = {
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
    struct Case { Rgba pixel; const char* text; } cases[] = {
        {{0x1F, 0x3F, 0x7F, 0}, "0x05"},
        {{0x20, 0x20, 0x40, 0}, "0x25"},
        {{0xFF, 0x00, 0xFF, 0}, "0xe3"},
        {{0xFF, 0xFF, 0xFF, 0}, "0xff"},
        {{0x00, 0x00, 0x00, 0xFF}, "0x00"},  // alpha plays no part
        {{0xE0, 0x00, 0x00, 0}, "0xe0"},
        {{0x00, 0xE0, 0x00, 0}, "0x1c"},
        {{0x00, 0x00, 0xC0, 0}, "0x03"},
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
        pixels[k] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 3), static_cast<std::uint8_t>(k >> 6), 0};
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

// The bytes of the definition's string-literal form: every line that
// begins a piece, `  "` then `\xNN` escapes then `"`, in order. Counts the
// pieces.
std::vector<std::uint8_t> StringBytes(const std::string& text, std::size_t& pieces)
{
    std::vector<std::uint8_t> bytes;
    pieces = 0;
    std::size_t at = 0;
    while ((at = text.find("\n  \"", at)) != std::string::npos) {
        at += 4;
        ++pieces;
        while (text.compare(at, 2, "\\x") == 0) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
            at += 4;
        }
        EXPECT_EQ(text[at], '"') << "a piece holds escapes alone";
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

TEST(DefinitionText, StringPiecesHoldTheListsBytesAcrossPieceBorders)
{
    // Byte counts around one, two and three whole pieces of 64, with and
    // without the prologue, and the smallest pictures.
    struct Case { std::int32_t width, height; bool prologue; std::size_t pieces; } cases[] = {
        {61, 1, true, 1}, {64, 1, false, 1}, {8, 8, false, 1}, {62, 1, true, 2},
        {125, 1, true, 2}, {16, 8, false, 2}, {129, 1, false, 3}, {24, 8, false, 3},
        {63, 3, true, 3}, {1, 1, true, 1}, {1, 1, false, 1}, {0, 0, true, 1},
        {300, 2, true, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.prologue ? "" : ", no prologue"));
        std::vector<Rgba> pixels;
        for (std::int32_t k = 0; k < c.width * c.height; ++k)
            pixels.push_back({static_cast<std::uint8_t>(k * 37), static_cast<std::uint8_t>(k * 91),
                              static_cast<std::uint8_t>(k * 13), 0});
        CBitmap image;
        SetImage(image, c.width, c.height, pixels);
        HeaderOptions options;
        options.declarationInclude = "img.h";
        options.prologue = c.prologue;
        options.form = DefinitionForm::List;
        std::string list;
        image.FormatHeader("img", list, options);
        options.form = DefinitionForm::Strings;
        std::string strings;
        image.FormatHeader("img", strings, options);

        std::size_t pieces = 0;
        const std::vector<std::uint8_t> expected = ListBytes(list);
        EXPECT_EQ(expected.size(), static_cast<std::size_t>(c.width * c.height) + (c.prologue ? 3 : 0));
        EXPECT_EQ(StringBytes(strings, pieces), expected);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(strings.find("\"\""), std::string::npos) << "no empty piece";
    }
}

TEST(DefinitionText, DitheredStringsHoldTheDitheredListsBytes)
{
    // Taller than a band of either height, so that bands meet inside pieces.
    const std::int32_t width = 37, height = 40;
    std::vector<Rgba> pixels;
    for (std::int32_t k = 0; k < width * height; ++k)
        pixels.push_back({static_cast<std::uint8_t>(k * 7), static_cast<std::uint8_t>(k * 3),
                          static_cast<std::uint8_t>(k * 5), 0});
    CBitmap image;
    SetImage(image, width, height, pixels);
    HeaderOptions options;
    options.declarationInclude = "img.h";
    options.dither = true;
    options.form = DefinitionForm::List;
    std::string list;
    image.FormatHeader("img", list, options);
    options.form = DefinitionForm::Strings;
    std::string strings;
    image.FormatHeader("img", strings, options);
    std::size_t pieces = 0;
    EXPECT_EQ(StringBytes(strings, pieces), ListBytes(list));
}

}  // namespace
