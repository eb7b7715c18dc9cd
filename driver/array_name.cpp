/*
 * Checks and makes names for the generated array, comparing bytes with ASCII ranges, so the locale
 * plays no part. ArrayNameFor() turns a path into a name that passes IsIdentifier() and is no
 * keyword.
 */
#include "array_name.h"

bool IsIdentifier(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool HoldsControlCharacter(const std::string& text)
{
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20
        // without the cast.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

// The keywords of C (C23 included) and C++ (C++20 included): names no
// array can have.
bool IsKeyword(const std::string& name)
{
    static const char* const kKeywords[] = {
#define C_KEYWORD(word) #word,
#include "c_keywords.def"
#undef C_KEYWORD
    };
    for (const char* keyword : kKeywords) {
        if (name == keyword)
            return true;
    }
    return false;
}

std::string ArrayNameFor(const std::string& fileName)
{
    // Without a separator find_last_of() gives npos, and npos + 1 wraps to 0, which keeps the
    // whole name.
    std::string name = fileName.substr(fileName.find_last_of("/\\") + 1);
    const std::size_t dot = name.find_last_of('.');
    // A leading dot starts no extension: ".bmp" stays whole and becomes "_bmp".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    for (char& c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            c = '_';
    }
    if (name.empty())
        return "picture";
    if (name[0] >= '0' && name[0] <= '9')
        name.insert(0, 1, '_');
    if (IsKeyword(name))
        name += "_image";
    return name;
}
