// The tests' BMP fixtures (the project's BMP writer) and files.
#ifndef BMP332_TESTS_BMP_BUILDER_H
#define BMP332_TESTS_BMP_BUILDER_H

#include <string>

#include "bmpwriter/bmp_writer.h"

// Writes bytes to a file; returns false on failure.
bool WriteFile(const std::string& path, const Bytes& bytes);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

#endif
