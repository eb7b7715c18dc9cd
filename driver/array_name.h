// The rules for the array's name: C's identifiers and the keywords of C
// and C++ that no array can be named.
#ifndef BMP332_DRIVER_ARRAY_NAME_H
#define BMP332_DRIVER_ARRAY_NAME_H

#include <string>

// Letters, digits and underscores, not starting with a digit.
bool IsIdentifier(const std::string& name);
// A keyword of C (C23 included) or C++ (C++20 included).
bool IsKeyword(const std::string& name);
// A byte below 0x20, or 0x7F.
bool HoldsControlCharacter(const std::string& text);

// An array name made from a file's name, for a page that offers one: the
// name without its folder and last extension, each character that cannot
// be in an identifier made '_', '_' before a leading digit, "_image" after
// a keyword, and "picture" for a name with nothing left.
std::string ArrayNameFor(const std::string& fileName);

#endif
