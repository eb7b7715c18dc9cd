// UTF-8 and UTF-16 text, and Windows errors as errno values, for the
// Windows back ends.
#ifndef BMP332_PLATFORM_WINDOWS_TEXT_H
#define BMP332_PLATFORM_WINDOWS_TEXT_H

#include <string>

// The UTF-16 form of UTF-8 text; false for text that is not UTF-8.
bool Utf16(const std::string& utf8, std::wstring& out);
// The UTF-8 form of UTF-16 text.
std::string Utf8(const wchar_t* utf16);
// The errno value that stands for a Windows error code.
int ErrnoOf(unsigned long windowsError);

#endif
