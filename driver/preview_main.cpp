// bmp332-preview: shows a header written by bmp332 as a 24-bit BMP, the way
// an RGB 3-3-2 display would show it.
#include "preview_run.h"
#include "platform/arguments.h"

int main(int argc, char** argv)
{
    return RunWithArguments(argc, argv, RunPreview);
}
