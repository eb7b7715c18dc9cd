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
    return resolve(pa, ra) && resolve(pb, rb) && ra == rb;
}

std::string PathFromFolderOf(const std::string& from, const std::string& to)
{
    std::error_code ec;
    const fs::path name = fs::u8path(to).filename();
    const fs::path toFolder = RealFolder(to, ec);
    if (ec)
        return name.generic_u8string();
    const fs::path fromFolder = RealFolder(from, ec);
    const fs::path relative = (toFolder / name).lexically_relative(fromFolder);
    if (ec || relative.empty())
        return name.generic_u8string();
    return relative.generic_u8string();
}
