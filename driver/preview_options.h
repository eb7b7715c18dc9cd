// The preview's command line: its option table and help.
#ifndef BMP332_DRIVER_PREVIEW_OPTIONS_H
#define BMP332_DRIVER_PREVIEW_OPTIONS_H

#include "cli.h"

enum PreviewOption {
    kPreviewLayout,
    kPreviewLevels,
    kPreviewMachine,
    kPreviewTransparent,
    kPreviewBackground,
    kPreviewHelp,
    kPreviewVersion,
};

const ToolSpec& PreviewTool();

#endif
