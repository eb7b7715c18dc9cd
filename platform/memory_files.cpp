#include "memory_files.h"

#include <map>
#include <utility>

namespace {

std::map<std::string, std::string>& Files()
{
    static std::map<std::string, std::string> files;
    return files;
}

}  // namespace

void PutMemoryFile(const std::string& path, std::string bytes)
{
    Files()[path] = std::move(bytes);
}

const std::string* FindMemoryFile(const std::string& path)
{
    const auto found = Files().find(path);
    return found == Files().end() ? nullptr : &found->second;
}

void ClearMemoryFiles()
{
    Files().clear();
}
