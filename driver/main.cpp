// bmp332: converts a BMP or PNG image to a C header of RGB 3-3-2 bytes.
#include "convert.h"
#include "platform/arguments.h"

int main(int argc, char** argv)
{
    return RunWithArguments(argc, argv, RunConverter);
}
