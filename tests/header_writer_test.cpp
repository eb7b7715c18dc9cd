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
