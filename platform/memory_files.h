// The files of a program that runs without a file system (the browser
// page): byte strings by path, put in before a run and taken out after it.
// The memory back ends of the input and output files read and write them.
#ifndef BMP332_PLATFORM_MEMORY_FILES_H
#define BMP332_PLATFORM_MEMORY_FILES_H

#include <memory>
#include <string>

// Puts the file at `path`, replacing the one there was.
void PutMemoryFile(const std::string& path, std::string bytes);
// The file at `path`, or null when there is none. A reader keeps the bytes
// it was given, whatever is put at the path afterwards.
std::shared_ptr<const std::string> FindMemoryFile(const std::string& path);
// Removes the file at `path`, if there is one.
void RemoveMemoryFile(const std::string& path);
// Removes every file.
void ClearMemoryFiles();

#endif
