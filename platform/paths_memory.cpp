// Paths of memory files (memory_files.h), which have no links: a path names
// itself.
#include "paths.h"

bool FollowLinks(const std::string& path, std::string& resolved)
{
    resolved = path;
    return true;
}
