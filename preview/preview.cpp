/*
 * Reads the byte array in a C or C++ header back into an RGB332 picture, and draws such a picture
 * as a 24-bit BMP. ParseHeader runs ParseAs as C and, where the header mentions __cplusplus, again
 * as C++. ParseAs preprocesses the text, has ReadArray collect the values, takes the sizes from
 * the included declaration's macros or from the array's first three values, and checks them
 * against each other before it fills the image. PreviewBmp relies on those checks: it needs width
 * times height pixels and sizes that fit a BMP. Reading failures come back as false with a reason
 * in `why`.
 */
#include "preview.h"

#include <cctype>
#include <algorithm>
#include <cstdlib>

#include "bitmap/shown_levels.h"
#include "preprocessor.h"
#include "bmpwriter/bmp_writer.h"

namespace {

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Returns the text's size when nothing but blanks is left, so callers test the index before they
// read at it.
std::size_t SkipSpace(const std::string& text, std::size_t i)
{
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

// `i` may equal the text's size, which gives an empty excerpt, but must not pass it: the
// subtraction would wrap and substr would throw.
std::string Excerpt(const std::string& text, std::size_t i)
{
    return text.substr(i, std::min<std::size_t>(16, text.size() - i));
}

// The array as the header spells it.
struct ArrayText {
    std::string name;
    // Empty for "[]", which makes ParseAs take the sizes from the prologue; otherwise it has to be
    // a macro name ending in _SIZE.
    std::string size;  // the text between the brackets
    // Wider than a byte because the prologue's height and width may be above 255, and so that
    // ParseAs can report a pixel that is too large instead of cutting it.
    std::vector<std::uint32_t> values;  // the elements, or the bytes of the string literals
};

// The elements of a braced list from `i`, just past the brace: C integer
// literals, one comma between each two (a last one may follow the last).
bool ReadElements(const std::string& text, std::size_t i, std::vector<std::uint32_t>& values, std::string& why)
{
    for (;;) {
        i = SkipSpace(text, i);
        if (i >= text.size()) {
            why = "the array has no closing brace";
            return false;
        }
        // Tested at the start of each round, so both an empty list and a comma before the brace
        // are accepted.
        if (text[i] == '}')
            return true;
        std::size_t end = i;
        while (end < text.size() && IsNameChar(text[end]))
            ++end;
        const std::string token = text.substr(i, end - i);
        unsigned long long v = 0;
        // A sign or a second comma leaves an empty token, which IntegerLiteral refuses: "1,,2"
        // fails at element 2. The upper limit makes the cast below exact.
        if (!IntegerLiteral(token, v) || v > 0xFFFFFFFFull) {
            why = "element " + std::to_string(values.size() + 1) + " is not a number: \"" + Excerpt(text, i) + "\"";
            return false;
        }
        values.push_back(static_cast<std::uint32_t>(v));
        // If the text ends after this element, neither branch below is taken and the next round
        // reports the missing brace.
        i = SkipSpace(text, end);
        if (i < text.size() && text[i] == ',') {
            ++i;
        } else if (i < text.size() && text[i] != '}') {
            why = "elements " + std::to_string(values.size()) + " and " + std::to_string(values.size() + 1) +
                  " have no comma between them: \"" + Excerpt(text, i) + "\"";
            return false;
        }
    }
}

// The bytes of the string literals from `i` up to the ';' that ends them,
// with C's escapes.
bool ReadStrings(const std::string& text, std::size_t i, std::vector<std::uint32_t>& values, std::string& why)
{
    // Pairs of characters: the letter after the backslash, then the byte it stands for. The lookup
    // below steps by two and compares the first of each pair.
    static const char kSimple[] = "n\nt\tr\rv\vf\fa\ab\b\\\\\"\"''??";
    // Each round reads one literal, so neighbouring literals join as in C, and "\x1" "2" gives two
    // bytes because an escape ends with its literal. No terminating zero is added to the values.
    for (;;) {
        i = SkipSpace(text, i);
        if (i < text.size() && text[i] == ';')
            return true;
        if (i >= text.size() || text[i] != '"') {
            why = "the string literals are not ended by ';': \"" + Excerpt(text, i) + "\"";
            return false;
        }
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\\' && i + 1 < text.size()) {
                const char e = text[++i];
                if (e >= '0' && e <= '7') {
                    unsigned v = 0;
                    // At most three digits belong to an octal escape: "\1012" is 65 followed by
                    // the character 2. "\400" would be 256 and is refused below.
                    for (int n = 0; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n, ++i)
                        v = v * 8 + static_cast<unsigned>(text[i] - '0');
                    // The digit loop stops one past the last digit, and the outer loop steps
                    // forward again, so without this a character would be lost.
                    --i;
                    if (v > 0xFF) {
                        why = "an octal escape in a string literal is past a byte";
                        return false;
                    }
                    c = static_cast<unsigned char>(v);
                } else if (e == 'x') {
                    // As many hex digits as follow; a value past a byte is
                    // an error to a compiler ("\x108" is 264).
                    unsigned v = 0;
                    bool any = false;
                    while (i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                        const int h = std::tolower(static_cast<unsigned char>(text[++i]));
                        // The cap keeps a long run of digits from overflowing. Once reached it
                        // stays at 0x1000, still above 0xFF, so the value cannot wrap back into a
                        // byte.
                        v = std::min(v * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : h - 'a' + 10), 0x1000u);
                        any = true;
                    }
                    if (!any || v > 0xFF) {
                        why = any ? "a hex escape in a string literal is past a byte" : "\\x without hex digits";
                        return false;
                    }
                    c = static_cast<unsigned char>(v);
                } else {
                    const char* simple = nullptr;
                    for (const char* k = kSimple; *k != '\0' && simple == nullptr; k += 2)
                        simple = *k == e ? k : nullptr;
                    if (simple == nullptr) {
                        why = "unknown escape \"\\" + std::string(1, e) + "\" in a string literal";
                        return false;
                    }
                    c = static_cast<unsigned char>(simple[1]);
                }
            }
            values.push_back(c);
        }
        if (i >= text.size()) {
            why = "a string literal is not closed";
            return false;
        }
        ++i;
    }
}

// The first array definition in the text: "const unsigned char NAME[SIZE]",
// whatever attributes and lines follow, then "=" and a braced list or
// string literals.
bool ReadArray(const std::string& text, ArrayText& array, std::string& why)
{
    // This text has been through Preprocess, so a declaration inside a comment or a dropped group
    // is not found. The 20 below is the length of the phrase searched for.
    const std::size_t decl = text.find("const unsigned char ");
    std::size_t i = decl == std::string::npos ? decl : decl + 20;
    std::size_t end = i;
    while (end != std::string::npos && end < text.size() && IsNameChar(text[end]))
        ++end;
    // A missing declaration is carried along as npos in `i` and `end`, so one test covers it
    // together with a missing name and missing brackets. A pointer, "const unsigned char *p", ends
    // here too, as no name character follows the blank.
    if (end == std::string::npos || end == i || end >= text.size() || text[end] != '[' ||
        text.find(']', end) == std::string::npos) {
        why = "no \"const unsigned char NAME[] = {\" declaration";
        return false;
    }
    array.name = text.substr(i, end - i);
    const std::size_t close = text.find(']', end);
    array.size = text.substr(end + 1, close - end - 1);
    // The '=' that starts the initialiser: past attributes, whose quotes
    // and parentheses may hold one.
    int depth = 0;
    bool quoted = false;
    // In `__attribute__((section("a=b"))) = {` the first '=' is inside quotes and parentheses and
    // is passed over; the second is met at depth 0 and ends the search.
    for (i = close + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A quote after a backslash does not end the string.
            quoted = !(c == '"' && text[i - 1] != '\\');
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && (c == '=' || c == ';' || c == '{')) {
            break;
        }
    }
    // The search also stops at ';' and '{', so an array that is only declared fails here instead
    // of borrowing the '=' of a later definition.
    if (i >= text.size() || text[i] != '=') {
        why = "the array " + array.name + " has no initialiser";
        return false;
    }
    i = SkipSpace(text, i + 1);
    if (i < text.size() && text[i] == '{')
        return ReadElements(text, i + 1, array.values, why);
    if (i < text.size() && text[i] == '"')
        return ReadStrings(text, i, array.values, why);
    why = "the array " + array.name + " is neither a braced list nor string literals";
    return false;
}

// The value of macro NAME, when it is an integer literal, as C reads it
// ("010" is 8).
bool ReadDefine(const MacroTable& macros, const std::string& name, std::uint64_t& value)
{
    const auto found = macros.find(name);
    if (found == macros.end())
        return false;
    std::string text = found->second;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    unsigned long long v = 0;
    // Only a bare literal will do: "(4)" or "2 * 3" is refused, although an #if could evaluate it.
    // `value` is left as it was on failure.
    if (!IntegerLiteral(text, v))
        return false;
    value = v;
    return true;
}

// The name in the text's first #include "...", empty if none.
std::string QuotedInclude(const std::string& text)
{
    for (std::size_t at = text.find("#include \""); at != std::string::npos; at = text.find("#include \"", at + 1)) {
        // Only a match at the very start of a line counts, so the same words further along a line,
        // as inside a string, are passed over.
        if (at != 0 && text[at - 1] != '\n')
            continue;
        const std::size_t start = at + 10;
        const std::size_t end = text.find('"', start);
        // The closing quote has to come before the line end. On a last line without one, find
        // gives npos, which is greater than `end`, and the name is accepted.
        if (end != std::string::npos && text.find('\n', start) > end)
            return text.substr(start, end - start);
    }
    return {};
}

struct Sizes {
    std::uint64_t width = 0, height = 0;
    // Whether the first three values are bits, height and width instead of pixels. It stays true
    // for an array without a size; ReadDeclaredSizes works it out for the others.
    bool prologue = true;
};

// A definition's sizes, from the declaration that it includes and whose
// macros size its array.
bool ReadDeclaredSizes(const std::string& text, const ArrayText& array, const MacroTable& macros, Sizes& sizes,
                       std::string& why)
{
    const std::string suffix = "_SIZE";
    const std::string& macro = array.size;
    // The first test also refuses a bare "_SIZE", so the prefix cut off below has at least one
    // character.
    if (macro.size() <= suffix.size() || macro.compare(macro.size() - suffix.size(), suffix.size(), suffix) != 0) {
        why = "the array's size \"" + macro + "\" is not a bmp332 size macro";
        return false;
    }
    const std::string prefix = macro.substr(0, macro.size() - suffix.size());
    // The declaration's macros were already added while Preprocess ran; the name is needed here
    // only to see that there is an #include and to word the messages.
    const std::string include = QuotedInclude(text);
    if (include.empty()) {
        why = "the array is sized by " + macro + ", but no #include \"...\" names its declaration";
        return false;
    }
    std::uint64_t size = 0;
    // For an array sized by LOGO_SIZE these are LOGO_WIDTH, LOGO_HEIGHT and LOGO_SIZE itself.
    if (!ReadDefine(macros, prefix + "_WIDTH", sizes.width) || !ReadDefine(macros, prefix + "_HEIGHT", sizes.height) ||
        !ReadDefine(macros, macro, size)) {
        why = "its declaration " + include + " does not define " + prefix + "_WIDTH, " + prefix + "_HEIGHT and " +
              macro + " as numbers";
        return false;
    }
    const std::uint64_t pixels = sizes.width * sizes.height;
    // The size alone tells the two forms apart: a 4 x 2 picture has 8 values without a prologue
    // and 11 with one, and another count is refused.
    sizes.prologue = size == pixels + 3;
    if (size != pixels && size != pixels + 3) {
        why = "its declaration gives " + macro + " " + std::to_string(size) + " for " + std::to_string(sizes.width) +
              " x " + std::to_string(sizes.height) + " pixels";
        return false;
    }
    // The macro may agree with the sizes while the array does not, so the values really read are
    // counted as well.
    if (array.values.size() != size) {
        why = "its declaration gives " + macro + " " + std::to_string(size) + " but the array holds " +
              std::to_string(array.values.size());
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The picture a compiler reads from the header: GCC as C, or g++ as C++.
bool ParseAs(bool cxx, const std::string& header, const IncludeReader& readInclude, Rgb332Image& image,
             std::string& why)
{
    // A new table for each reading, so that a #define met while reading as C is not still there
    // when reading as C++.
    MacroTable macros = CompilerMacros(cxx);
    // A declaration the definition includes gives its macros, where the
    // #include stands.
    auto include = [&readInclude, &macros](const std::string& name, std::string& reason) {
        std::string declaration, ignored, cannot;
        if (!readInclude || !readInclude(name, declaration, cannot)) {
            reason = "its sizes are in its declaration " + name + ", which cannot be read: " + cannot;
            return false;
        }
        // Works on the same macro table as the header, which is how the size macros reach
        // ReadDeclaredSizes. The declaration's own text is thrown away, and with no callback
        // passed its own #include lines are not followed.
        if (!Preprocess(declaration, macros, ignored, cannot)) {
            reason = "its declaration " + name + ": " + cannot;
            return false;
        }
        return true;
    };
    std::string text;
    if (!Preprocess(header, macros, text, why, include))
        return false;
    ArrayText array;
    if (!ReadArray(text, array, why))
        return false;
    const std::vector<std::uint32_t>& values = array.values;
    Sizes sizes;
    if (!array.size.empty()) {
        if (!ReadDeclaredSizes(text, array, macros, sizes, why))
            return false;
    } else if (header.find("/* header format : Pixels, no prologue */") != std::string::npos) {
        // The marker is itself a comment, so it is looked for in the raw header and not in the
        // preprocessed text. This case comes before the prologue is read, or the first pixels
        // would be taken for sizes.
        why = "the array holds no prologue, so nothing gives the picture's size (convert without --no-prologue, "
              "or with --declaration)";
        return false;
    } else if (values.size() < 3) {
        // Has to be ruled out before values[1] and values[2] are read and before 3 is subtracted
        // from the count.
        why = "the array has no prologue (bits, height, width)";
        return false;
    } else {
        sizes.height = values[1];
        sizes.width = values[2];
        // Both sizes come from 32-bit values, so their product fits 64 bits. A 4 x 2 picture needs
        // 11 values in all.
        if (values.size() - 3 != sizes.width * sizes.height) {
            why = "the prologue announces " + std::to_string(sizes.width) + " x " + std::to_string(sizes.height) +
                  " pixels but the array holds " + std::to_string(values.size() - 3);
            return false;
        }
    }
    if (sizes.prologue) {
        if (values[0] != 8) {
            why = "the prologue gives " + std::to_string(values[0]) + " bits per pixel, not 8";
            return false;
        }
        // A definition's prologue holds the low 8 bits of each size.
        const std::uint64_t mask = array.size.empty() ? ~0ull : 0xFFu;
        if (values[1] != (sizes.height & mask) || values[2] != (sizes.width & mask)) {
            why = "the prologue's height " + std::to_string(values[1]) + " and width " + std::to_string(values[2]) +
                  " are not those of " + std::to_string(sizes.width) + " x " + std::to_string(sizes.height);
            return false;
        }
    }
    // What a BMP file can hold: signed 32-bit sizes, and a file size that
    // fits its 32-bit field.
    const std::uint64_t stride = (sizes.width * 3 + 3) / 4 * 4;
    // The limit on the data is a division, so stride times height is not computed before it is
    // known to fit, and the test for a zero height keeps it from dividing by zero.
    if (sizes.width > 0x7FFFFFFF || sizes.height > 0x7FFFFFFF ||
        (sizes.height != 0 && stride > (0xFFFFFFFFull - 54) / sizes.height)) {
        why = "a picture of " + std::to_string(sizes.width) + " x " + std::to_string(sizes.height) +
              " pixels does not fit a BMP file";
        return false;
    }
    // The limits above make both casts exact. From here on the image is written, so a pixel
    // refused below leaves it partly filled.
    image.width = static_cast<std::uint32_t>(sizes.width);
    image.height = static_cast<std::uint32_t>(sizes.height);
    image.pixels.clear();
    const std::size_t first = sizes.prologue ? 3 : 0;
    image.pixels.reserve(values.size() - first);
    for (std::size_t k = first; k < values.size(); ++k) {
        // The number in the message counts pixels from 0 and leaves out the prologue, unlike the
        // element numbers of ReadElements, which start at 1 and include it.
        if (values[k] > 255) {
            why = "pixel " + std::to_string(k - first) + " is " + std::to_string(values[k]) + ", not a byte";
            return false;
        }
        image.pixels.push_back(static_cast<std::uint8_t>(values[k]));
    }
    return true;
}

}  // namespace

bool ParseHeader(const std::string& text, const IncludeReader& readInclude, Rgb332Image& image, std::string& why)
{
    // Read as a C compiler reads it; a header with lines for C++ (the
    // automatic form's braced list, alignas) is read as a C++ compiler
    // reads it too, and both must hold the same picture.
    if (!ParseAs(false, text, readInclude, image, why))
        return false;
    // This looks at the raw text, so a mention in a comment is enough to cause the second reading,
    // which then costs time but changes nothing in the result.
    if (text.find("__cplusplus") == std::string::npos)
        return true;
    // The second reading goes into an image of its own: the caller gets the one read as C, and
    // this one serves for the comparison.
    Rgb332Image asCxx;
    std::string whyCxx;
    if (!ParseAs(true, text, readInclude, asCxx, whyCxx)) {
        why = "read as C++: " + whyCxx;
        return false;
    }
    if (asCxx.width != image.width || asCxx.height != image.height || asCxx.pixels != image.pixels) {
        why = "read as C and as C++ it holds different pictures";
        return false;
    }
    return true;
}

// Splits the byte into three bits of red, three of green and two of blue, highest first, and
// widens each part through the shared level functions. 0xB6 is 101 101 10 in binary, so red is
// level 5 of 7, green 5 of 7 and blue 2 of 3.
void ExpandRgb332(std::uint8_t v, std::uint8_t rgb[3])
{
    const unsigned r = v >> 5;
    const unsigned g = (v >> 2) & 7u;
    const unsigned b = v & 3u;
    rgb[0] = static_cast<std::uint8_t>(ShownLevel3(r));
    rgb[1] = static_cast<std::uint8_t>(ShownLevel3(g));
    rgb[2] = static_cast<std::uint8_t>(ShownLevel2(b));
}

std::vector<std::uint8_t> PreviewBmp(const Rgb332Image& image, const PreviewLook& look)
{
    // The same row padding that ParseAs checks; its limits are what make the casts to 32 bits
    // below exact for a parsed image.
    const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
    const std::size_t dataSize = stride * image.height;
    const BmpFile layout(static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height), 24);
    std::vector<std::uint8_t> out = layout.Headers(static_cast<std::uint32_t>(dataSize));
    const std::size_t start = out.size();
    // Filled with zeros, which gives the padding at the end of each row its value, as the loops
    // below write only the pixels.
    out.resize(start + dataSize, 0);
    for (std::uint32_t row = 0; row < image.height; ++row) {
        // File row 0 is the bottom of the picture.
        const std::uint8_t* src = image.pixels.data() + static_cast<std::size_t>(image.height - 1 - row) * image.width;
        std::uint8_t* dst = out.data() + start + static_cast<std::size_t>(row) * stride;
        const std::uint32_t top = image.height - 1 - row;  // rows from the top
        for (std::uint32_t c = 0; c < image.width; ++c) {
            std::uint8_t rgb[3];
            // The stored byte is first brought from the chosen layout to the one the shifts below
            // expect, red in the top three bits. The masks keep the level indexes at 0 to 7 for
            // red and green and 0 to 3 for blue.
            const std::uint8_t code = FromLayout(src[c], look.layout);
            rgb[0] = static_cast<std::uint8_t>(look.levels.Level(0, code >> 5));
            rgb[1] = static_cast<std::uint8_t>(look.levels.Level(1, (code >> 2) & 7));
            rgb[2] = static_cast<std::uint8_t>(look.levels.Level(2, code & 3));
            // The key is compared with the byte as stored, before FromLayout, so it has to be
            // given in the picture's own layout.
            if (look.key && src[c] == *look.key) {
                // Without a background colour, key pixels show a checkerboard of 8 x 8 squares:
                // column 8 in row 0 gives 1 + 0, odd, so 0x99, while column 8 in row 8 gives 2 and
                // 0xCC. Rows count from the top, so the pattern starts at the top left corner
                // whatever the height.
                const std::uint8_t square = ((c / 8 + top / 8) % 2) != 0 ? 0x99 : 0xCC;
                for (int ch = 0; ch < 3; ++ch)
                    rgb[ch] = look.background ? (*look.background)[static_cast<std::size_t>(ch)] : square;
            }
            // A 24-bit BMP stores blue first and red last.
            dst[3 * c + 0] = rgb[2];
            dst[3 * c + 1] = rgb[1];
            dst[3 * c + 2] = rgb[0];
        }
    }
    return out;
}
