/*
 * Makes a uniquely named directory under the system's temporary folder and deletes it with all its
 * contents on destruction.
 */
#include "temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    static std::atomic<unsigned> counter {0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path base = fs::temp_directory_path();
    for (;;) {
        fs::path candidate = base / ("bmp332-test-" + std::to_string(now) + "-" + std::to_string(counter++));
        // False means the name already exists, so the loop tries the next counter value; other
        // failures throw.
        if (fs::create_directory(candidate)) {
            path_ = candidate.string();
            break;
        }
    }
}

TempDir::~TempDir()
{
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::List() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
