// The conversion sequence: arguments, loading, the report line, the header.
#ifndef BMP332_DRIVER_CONVERT_H
#define BMP332_DRIVER_CONVERT_H

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the conversion failed
constexpr int kExitUsage = 2;    // too few arguments

// Runs one conversion for the command line and returns the exit status.
int RunConverter(int argc, char** argv);

#endif
