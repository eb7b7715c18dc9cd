/* Loaded into the program with LD_PRELOAD by the tests: makes the calls
 * that BMP332_FAIL names (a list such as "fclose,rename") fail, after
 * fclose has done its work, as a disk or a network file system can make
 * them fail ("rename" fails renameat too). With BMP332_SIGNAL_AT set to
 * "open" (open or openat) or "linkat", the process
 * sends itself SIGTERM the moment that call has given a temporary file
 * (".bmp332-" in its name) a name: the worst moment for a signal. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int failing(const char* name)
{
    const char* list = getenv("BMP332_FAIL");
    return list != NULL && strstr(list, name) != NULL;
}

/* A rename that BMP332_FAIL names fails; with BMP332_FAIL_NTH=N only the
 * N-th of the process's renames does, the others go through. */
static int renameFails(void)
{
    static int calls = 0;
    if (!failing("rename"))
        return 0;
    ++calls;
    const char* nth = getenv("BMP332_FAIL_NTH");
    return nth == NULL || atoi(nth) == calls;
}

int fclose(FILE* file)
{
    int (*real)(FILE*) = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
    const int result = real(file);
    if (failing("fclose")) {
        errno = EIO;
        return EOF;
    }
    return result;
}

int rename(const char* from, const char* to)
{
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (renameFails()) {
        errno = EXDEV;
        return -1;
    }
    return real(from, to);
}

/* A rename in a folder open as a descriptor: "rename" fails it too. With
 * BMP332_SLOW_RENAME=MS, each one that succeeds is followed by a pause of
 * MS milliseconds, which widens the moment between two renames. */
int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    if (renameFails()) {
        errno = EXDEV;
        return -1;
    }
    const int result = real(fromDir, from, toDir, to);
    const char* slow = getenv("BMP332_SLOW_RENAME");
    if (result == 0 && slow != NULL) {
        const long ms = atol(slow);
        struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    return result;
}

/* BMP332_SIGNAL_NTH=N (default 1): at the N-th temporary file named. */
static void signal_if_temporary(const char* call, const char* path)
{
    static int named = 0;
    const char* at = getenv("BMP332_SIGNAL_AT");
    const char* nth = getenv("BMP332_SIGNAL_NTH");
    if (at != NULL && strcmp(at, call) == 0 && strstr(path, ".bmp332-") != NULL &&
        ++named == (nth != NULL ? atoi(nth) : 1))
        raise(SIGTERM);
}

/* Whether open() takes a mode argument with these flags. */
static int takes_mode(int flags)
{
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return 1;
#endif
    return (flags & O_CREAT) != 0;
}

static int open_with(const char* symbol, const char* path, int flags, mode_t mode)
{
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, symbol);
    const int fd = real(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0)
        signal_if_temporary("open", path);
    return fd;
}

/* The mode argument of open(), read only where the flags give one. */
#define OPEN_MODE(flags, mode)                                                                                         \
    do {                                                                                                               \
        if (takes_mode(flags)) {                                                                                       \
            va_list args;                                                                                              \
            va_start(args, flags);                                                                                     \
            mode = (mode_t)va_arg(args, int);                                                                          \
            va_end(args);                                                                                              \
        }                                                                                                              \
    } while (0)

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    return open_with("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    return open_with("open64", path, flags, mode);
}

static int openat_with(const char* symbol, int dir, const char* path, int flags, mode_t mode)
{
    int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, symbol);
    const int fd = real(dir, path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0)
        signal_if_temporary("open", path);
    return fd;
}

int openat(int dir, const char* path, int flags, ...)
{
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    return openat_with("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    return openat_with("openat64", dir, path, flags, mode);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    int (*real)(int, const char*, int, const char*, int) =
        (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0)
        signal_if_temporary("linkat", to);
    return result;
}
