// Following links with the standard C++ library alone (Windows, and systems
// that are neither POSIX nor Windows).
#include "paths.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool FollowLinks(const std::string& path, std::string& resolved)
{
    std::error_code ec;
    fs::path current = fs::u8path(path);
    // Looks at 41 paths at most, so a chain of 40 links still resolves and one more gives ELOOP.
    for (int hops = 0; hops <= 40; ++hops) {
        const fs::file_status status = fs::symlink_status(current, ec);
        // A missing file is no error here: it is not a link either, so the path reached so far is
        // returned.
        if (ec && status.type() != fs::file_type::not_found) {
            errno = ec.default_error_condition().value();
            return false;
        }
        if (!fs::is_symlink(status)) {
            resolved = current.u8string();
            return true;
        }
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) {
            errno = ec.default_error_condition().value();
            return false;
        }
        // A relative target counts from the link's own folder: a/link holding ../b becomes a/../b.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    errno = ELOOP;
    return false;
}
