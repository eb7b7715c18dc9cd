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
