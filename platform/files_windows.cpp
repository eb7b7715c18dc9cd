// Files and arguments on Windows, whose file names are UTF-16.
#include "arguments.h"
#include "files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cerrno>

#include "windows_text.h"

// The conversion runs twice: the first call, with no buffer, only measures, and the second fills a
// string of that size. Malformed UTF-8 makes the first call return 0, so the result is false with
// `out` left empty.
bool Utf16(const std::string& utf8, std::wstring& out)
{
    out.clear();
    // MultiByteToWideChar reports a length of zero as an error, so empty text is answered here as
    // a success.
    if (utf8.empty())
        return true;
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0)
        return false;
    out.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &out[0], size);
    return true;
}

std::string Utf8(const wchar_t* utf16)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
    // Length -1 makes the count include the terminating null: "ab" measures 3 and is cut to 2
    // below. A size of 1 is empty text and 0 a failure; both give an empty string.
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

int ErrnoOf(unsigned long windowsError)
{
    switch (windowsError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_NAME:
        return EINVAL;
    // Codes without a closer match become EIO, so the result is never 0.
    default:
        return EIO;
    }
}

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    std::wstring widePath, wideMode;
    if (!Utf16(path, widePath) || !Utf16(mode, wideMode)) {
        // Utf16 leaves errno alone, so it is set here for callers that report it.
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    int count = 0;
    // The arguments are split again from the UTF-16 command line, because argv holds them in the
    // process's code page. argv serves only if the split fails.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 0; i < argc; ++i)
            arguments.push_back(argv[i] != nullptr ? argv[i] : "");
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8(wide[i]));
    // One block holds the pointers and their strings, so it is freed once, after the last copy.
    LocalFree(wide);
    return arguments;
}
