/*
 * Keeps byte strings by path in one map, made on first use and shared by the functions below.
 */
#include "memory_files.h"

#include <map>
#include <utility>

namespace {

std::map<std::string, std::shared_ptr<const std::string>>& Files()
{
    static std::map<std::string, std::shared_ptr<const std::string>> files;
    return files;
}

}  // namespace

void PutMemoryFile(const std::string& path, std::string bytes)
{
    // A new string takes the entry's place; the old one is not altered and lives until its last
    // holder lets go.
    Files()[path] = std::make_shared<const std::string>(std::move(bytes));
}

std::shared_ptr<const std::string> FindMemoryFile(const std::string& path)
{
    const auto found = Files().find(path);
    return found == Files().end() ? nullptr : found->second;
}

void RemoveMemoryFile(const std::string& path)
{
    Files().erase(path);
}

void ClearMemoryFiles()
{
    Files().clear();
}
