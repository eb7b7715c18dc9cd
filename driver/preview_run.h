// The preview's run, for its program and for the page's entry.
#ifndef BMP332_DRIVER_PREVIEW_RUN_H
#define BMP332_DRIVER_PREVIEW_RUN_H

// Runs one preview for the command line
//   bmp332-preview [options] <header.h> <out.bmp>
// and returns the exit status.
int RunPreview(int argc, char** argv);

#endif
