// The process's standard streams, set up before anything else is opened.
#ifndef BMP332_PLATFORM_STD_STREAMS_H
#define BMP332_PLATFORM_STD_STREAMS_H

#include <cstdio>
#include <string>

// Makes a write to a closed pipe fail with EPIPE instead of ending the
// process, and puts /dev/null on any of descriptors 0, 1 and 2 that was
// closed, so that no file the program opens takes their place (a report
// line would otherwise land in the header being written). It notes whether
// standard output was closed: the one place that is decided.
void PrepareStandardStreams();

// Whether the program was started with standard output closed: nothing
// written to it gets through.
bool StandardOutputWasClosed();

// Flushes `stream`; true when what was written to it got through. False
// with the errno in `error` (0 if the library gave none) when it did not,
// EBADF for a standard output the program was started without.
bool FlushedThrough(std::FILE* stream, int& error);

// What each system's back end finds: whether descriptor 1 was closed.
bool PrepareSystemStreams();

// Whether `path` names the very file standard input reads (the same device
// and inode): one per back end; false where nothing can tell.
bool IsTheFileOfStandardInput(const std::string& path);

#endif
