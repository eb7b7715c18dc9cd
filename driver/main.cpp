// bmp332: converts a BMP or PNG image to a C header of RGB 3-3-2 bytes.
#include "convert.h"
#include "platform/arguments.h"
#include "platform/heap.h"
#include "platform/scheduling.h"

int main(int argc, char** argv)
{
    // A conversion's threads are one batch job: none of them is
    // interactive, and the thread that writes the output should not give
    // its core to another woken up.
    RunAsBatchJob();
    KeepBlocksInTheHeap();
    return RunWithArguments(argc, argv, RunConverter);
}
