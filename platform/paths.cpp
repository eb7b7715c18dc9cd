// What every system shares of paths: std::filesystem over the one
// link-follower of the back end.
#include "paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The folder a file's name is looked up in, links and ".." resolved as the
// system resolves them; the file's own last link is not followed.
fs::path RealFolder(const std::string& file, std::error_code& ec)
{
    const fs::path folder = fs::absolute(fs::u8path(file), ec).parent_path();
    if (ec)
        return {};
    return fs::weakly_canonical(folder, ec);
}

// Whether two resolved paths are one, as the file system compares names:
// without regard to case on Windows and on macOS's usual file systems.
bool SamePathText(const fs::path& a, const fs::path& b)
{
#if defined(_WIN32) || defined(__APPLE__)
    auto folded = [](const fs::path& p) {
        std::string text = p.generic_u8string();
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    };
    return folded(a) == folded(b);
#else
    return a == b;
#endif
}

}  // namespace

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    const fs::path pa = fs::u8path(a), pb = fs::u8path(b);
    if (fs::exists(pa, ec) && fs::exists(pb, ec))
        return fs::equivalent(pa, pb, ec) && !ec;
    // Links are followed to the end, dangling ones too (writing through a
    // dangling link creates its target); the path is made absolute first,
    // since one none of whose folders exists would stay relative.
    auto resolve = [&ec](const fs::path& p, fs::path& out) {
        std::string followed;
        const fs::path absolute = fs::absolute(p, ec);
        if (ec || !FollowLinks(absolute.u8string(), followed))
            return false;
        out = fs::weakly_canonical(fs::u8path(followed), ec);
        return !ec;
    };
    fs::path ra, rb;
    return resolve(pa, ra) && resolve(pb, rb) && SamePathText(ra, rb);
}

std::string PathFromFolderOf(const std::string& from, const std::string& to)
{
    std::error_code ec;
    const fs::path name = fs::u8path(to).filename();
    const fs::path toFolder = RealFolder(to, ec);
    const fs::path fromFolder = ec ? fs::path() : RealFolder(from, ec);
    if (ec) {
        // The absolute paths cannot be had (a folder past PATH_MAX): the
        // paths as given, when both lead from the same place.
        const fs::path given = fs::u8path(to).lexically_normal();
        const fs::path base = fs::u8path(from).lexically_normal().parent_path();
        if (given.is_absolute() != base.is_absolute())
            return {};
        const fs::path relative = given.lexically_relative(base.empty() ? fs::path(".") : base);
        return relative.empty() ? std::string() : relative.generic_u8string();
    }
    // Another drive, which no relative path reaches: nothing to include.
    if (toFolder.root_name() != fromFolder.root_name())
        return {};
    const fs::path relative = (toFolder / name).lexically_relative(fromFolder);
    return relative.empty() ? name.generic_u8string() : relative.generic_u8string();
}
