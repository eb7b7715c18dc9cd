// The part of C's preprocessor that a header bmp332 writes needs, so that
// the preview reads what a compiler reads: comments removed, conditional
// lines (#if, #ifdef, #ifndef, #elif, #else, #endif) kept or dropped as a
// given compiler would, macros defined by #define (object-like, whose value
// is an integer expression), and an #error in a kept line reported. Other
// directives (#include, #pragma) are dropped.
#ifndef BMP332_PREVIEW_PREPROCESSOR_H
#define BMP332_PREVIEW_PREPROCESSOR_H

#include <functional>
#include <map>
#include <string>

// Macro names and the text they stand for.
using MacroTable = std::map<std::string, std::string>;

// The macros a compiler defines itself: GCC compiling C11, or g++
// compiling C++17.
MacroTable CompilerMacros(bool cxx);

// The text a compiler sees of `text`, with `macros` as defined so far (its
// own #defines are added). False, with the reason in `why`, for what a
// compiler would refuse: an unterminated comment, an unbalanced or
// malformed conditional, or a kept #error.
// `include`, when given, is called for each kept #include "name", in place,
// to read that file's macros into `macros`; the line stays in `out`.
using IncludeMacros = std::function<bool(const std::string& name, std::string& why)>;
bool Preprocess(const std::string& text, MacroTable& macros, std::string& out, std::string& why,
                const IncludeMacros& include = nullptr);

// The value of a C integer literal as a compiler reads it: decimal, octal
// (a leading 0) or hexadecimal, with u, l, ll suffixes. False when `text`
// is not one.
bool IntegerLiteral(const std::string& text, unsigned long long& value);

#endif
