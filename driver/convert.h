// The conversion sequence: arguments, loading, the report line, the header.
#ifndef BMP332_DRIVER_CONVERT_H
#define BMP332_DRIVER_CONVERT_H

#include "cli.h"

// Runs one conversion for the command line and returns the exit status.
int RunConverter(int argc, char** argv);

#endif
