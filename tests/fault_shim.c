/* Loaded into the program with LD_PRELOAD by the tests: makes the calls
 * that BMP332_FAIL names (a list such as "fclose,rename") fail, after
 * fclose has done its work, as a disk or a network file system can make
 * them fail. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failing(const char *name)
{
    const char *list = getenv("BMP332_FAIL");
    return list != NULL && strstr(list, name) != NULL;
}

int fclose(FILE *file)
{
    int (*real)(FILE *) = (int (*)(FILE *))dlsym(RTLD_NEXT, "fclose");
    const int result = real(file);
    if (failing("fclose")) {
        errno = EIO;
        return EOF;
    }
    return result;
}

int rename(const char *from, const char *to)
{
    int (*real)(const char *, const char *) = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    if (failing("rename")) {
        errno = EXDEV;
        return -1;
    }
    return real(from, to);
}
