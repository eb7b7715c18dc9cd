// Fresh names for the temporary files of OutputFile's back ends.
#ifndef BMP332_PLATFORM_TEMPORARY_NAME_H
#define BMP332_PLATFORM_TEMPORARY_NAME_H

#include <string>

// A fresh name for a temporary file in `folder` (with its trailing
// separator, or empty for the current folder). Files are created
// exclusively, so a name that is taken only costs another try.
std::string TemporaryName(const std::string& folder, unsigned attempt);

#endif
