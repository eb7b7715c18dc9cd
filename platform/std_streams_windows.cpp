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
