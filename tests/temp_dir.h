// Scratch folders for the tests.
#ifndef BMP332_TESTS_TEMP_DIR_H
#define BMP332_TESTS_TEMP_DIR_H

#include <string>
#include <vector>

// A fresh, empty directory removed again when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> List() const;

private:
    std::string path_;
};

#endif
