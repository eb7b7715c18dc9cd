// What both programs print after their version line, as GNU tools do.
#ifndef BMP332_DRIVER_VERSION_H
#define BMP332_DRIVER_VERSION_H

constexpr char kLicenceLines[] = "Copyright (c) 2026 The bmp332 developers\n"
                                 "License MIT: <https://opensource.org/licenses/MIT>\n"
                                 "This is free software: you are free to change and redistribute it.\n"
                                 "There is NO WARRANTY, to the extent permitted by law.\n";

#endif
