// The process's standard streams, set up before anything else is opened.
#ifndef BMP332_PLATFORM_STD_STREAMS_H
#define BMP332_PLATFORM_STD_STREAMS_H

struct StandardStreams {
    bool outputClosed = false;  // the program was started with standard output closed
};

// Makes a write to a closed pipe fail with EPIPE instead of ending the
// process, and puts /dev/null on any of descriptors 0, 1 and 2 that was
// closed, so that no file the program opens takes their place (a report
// line would otherwise land in the header being written).
StandardStreams PrepareStandardStreams();

#endif
