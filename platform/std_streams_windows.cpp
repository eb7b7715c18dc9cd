// The standard streams on Windows: binary, so that a header written to
// standard output holds the bytes a file does (no line ends turned into
// CRLF, no byte 0x1A ending standard input), and UTF-8 on a console, so
// that paths in messages read right.
#include "std_streams.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "windows_text.h"
#include <cstdlib>

namespace {

UINT gConsoleOutputPage = 0;

void RestoreConsolePage()
{
    if (gConsoleOutputPage != 0)
        SetConsoleOutputCP(gConsoleOutputPage);
}

}  // namespace

bool PrepareSystemStreams()
{
    const int out = _fileno(stdout);
    const bool outputClosed = out < 0 || _get_osfhandle(out) == -1 || _get_osfhandle(out) == -2;
    if (_fileno(stdin) >= 0)
        _setmode(_fileno(stdin), _O_BINARY);
    if (!outputClosed)
        _setmode(out, _O_BINARY);
    const UINT page = GetConsoleOutputCP();
    if (page != 0 && page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        gConsoleOutputPage = page;
        std::atexit(RestoreConsolePage);
    }
    return outputClosed;
}

bool IsTheFileOfStandardInput(const std::string& path)
{
    // The file behind the handle and the one the path names: the same
    // volume and file index.
    std::wstring wide;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (path.empty() || in == INVALID_HANDLE_VALUE || in == nullptr || !Utf16(path, wide))
        return false;
    BY_HANDLE_FILE_INFORMATION a {}, b {};
    if (GetFileType(in) != FILE_TYPE_DISK || !GetFileInformationByHandle(in, &a))
        return false;
    HANDLE named = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const bool got = GetFileInformationByHandle(named, &b) != 0;
    CloseHandle(named);
    return got && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}
