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

#endif
