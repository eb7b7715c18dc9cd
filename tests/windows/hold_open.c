/* Holds a file open as an editor or an indexer does, sharing it for reading
 * only, until a second file appears:
 *   hold_open.exe <file> <ready-file> <stop-file>
 * It writes <ready-file> once the file is open, and waits for <stop-file>
 * (at most 20 s). */
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    HANDLE held, ready;
    int waited;
    if (argc < 4)
        return 2;
    held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    ready = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    CloseHandle(ready);
    for (waited = 0; waited < 200 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++waited)
        Sleep(100);
    CloseHandle(held);
    return 0;
}
