/*
 * Makes a temporary file by trying fresh names until one is free, at most 100 of them. A name
 * already taken leads to another try, while a failure of any other kind ends the loop at once with
 * the error that the callback set.
 */
#include "temporary_name.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

std::string TemporaryName(const std::string& folder, unsigned attempt)
{
    static unsigned long long counter = 0;
    const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto here = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&counter));
    // The counter is shifted past the low eight bits, where attempts 0 to 99 fit, so two calls
    // that read the same clock value still get different tags.
    const unsigned long long tag = (now ^ (here << 16)) * 0x9E3779B97F4A7C15ull + (++counter << 8) + attempt;
    char name[40];
    std::snprintf(name, sizeof name, ".bmp332-%016llx.tmp", tag);
    return folder + name;
}

std::string CreateTemporary(const std::string& folder,
                            const std::function<TryOutcome(const std::string& name, int& error)>& make, int& error)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(folder, attempt);
        error = 0;
        switch (make(name, error)) {
        case TryOutcome::Made:
            return name;
        case TryOutcome::Failed:
            return {};
        case TryOutcome::NameTaken:
            break;
        }
    }
    error = EEXIST;
    return {};
}
