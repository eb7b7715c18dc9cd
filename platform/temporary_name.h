// Fresh names for the temporary files of OutputFile's back ends, and the
// one loop that makes a file by such a name.
#ifndef BMP332_PLATFORM_TEMPORARY_NAME_H
#define BMP332_PLATFORM_TEMPORARY_NAME_H

#include <functional>
#include <string>

// A fresh name for a temporary file in `folder` (with its trailing
// separator, or empty for the current folder). Files are created
// exclusively, so a name that is taken only costs another try.
std::string TemporaryName(const std::string& folder, unsigned attempt);

// What one try at making a file by a given name came to.
enum class TryOutcome { Made, NameTaken, Failed };

// Makes a temporary file in `folder` through `make`, which creates the
// file of the name it is given, exclusively, and says what happened (with
// the error in `error` when it failed). Returns the name of the file made;
// empty when `make` failed, or when 100 fresh names were all taken
// (`error` is then EEXIST).
std::string CreateTemporary(const std::string& folder,
                            const std::function<TryOutcome(const std::string& name, int& error)>& make, int& error);

#endif
