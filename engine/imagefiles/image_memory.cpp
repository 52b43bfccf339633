#include "imagefiles/image_memory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

std::uint64_t memoryCap = 0;

[[maybe_unused]] std::uint64_t remainingBelow(std::uint64_t limit, std::uint64_t used)
{
    return limit > used ? limit - used : 0;
}

#if defined(__linux__)

// A number from the first line of a file, or nothing ("max" and unreadable files included).
bool readNumber(const std::string& path, std::uint64_t& value)
{
    std::ifstream file(path);
    return static_cast<bool>(file >> value);
}

// MemAvailable plus SwapFree from /proc/meminfo, in bytes.
std::uint64_t systemAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::uint64_t total = 0;
    bool found = false;
    while (meminfo >> key >> kilobytes) {
        if (key == "MemAvailable:" || key == "SwapFree:") {
            total += kilobytes * 1024;
            found = found || key == "MemAvailable:";
        }
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return found ? total : kUnlimited;
}

// The files of one cgroup version: where it is mounted, its limit, its usage, and the key in
// memory.stat of the file cache that the usage includes but the kernel reclaims before it kills.
struct CgroupFiles {
    const char* mount;
    const char* limit;
    const char* usage;
    const char* reclaimableKey;
};

constexpr CgroupFiles kCgroupVersion2 = {"/sys/fs/cgroup", "/memory.max", "/memory.current", "inactive_file"};
constexpr CgroupFiles kCgroupVersion1 = {"/sys/fs/cgroup/memory", "/memory.limit_in_bytes", "/memory.usage_in_bytes",
                                         "total_inactive_file"};

std::uint64_t statValue(const std::string& folder, const std::string& wanted)
{
    std::ifstream stat(folder + "/memory.stat");
    std::string key;
    std::uint64_t value = 0;
    while (stat >> key >> value)
        if (key == wanted)
            return value;
    return 0;
}

// Headroom in one cgroup, or unlimited when it sets no limit or its files cannot be read.
std::uint64_t cgroupHeadroom(const CgroupFiles& files, const std::string& folder)
{
    std::uint64_t limit = 0;
    std::uint64_t usage = 0;
    if (!readNumber(folder + files.limit, limit) || !readNumber(folder + files.usage, usage))
        return kUnlimited;
    const std::uint64_t reclaimable = std::min(usage, statValue(folder, files.reclaimableKey));
    return remainingBelow(limit, usage - reclaimable);
}

// The least headroom of the process's memory cgroup and of the groups above it, cgroup v2 or v1.
std::uint64_t cgroupAvailable()
{
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    std::uint64_t available = kUnlimited;
    while (std::getline(membership, line)) {
        // "0::/path" (v2) or "4:memory:/path" (v1).
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (!controllers.empty() && controllers != "memory")
            continue;
        const CgroupFiles& files = controllers.empty() ? kCgroupVersion2 : kCgroupVersion1;
        std::string group = line.substr(second + 1);
        while (!group.empty() && group.back() == '/')
            group.pop_back();
        while (true) {
            available = std::min(available, cgroupHeadroom(files, files.mount + group));
            const std::size_t parent = group.rfind('/');
            if (parent == std::string::npos)
                break;
            group.erase(parent);
        }
    }
    return available;
}

// Headroom under RLIMIT_AS and RLIMIT_DATA, measured against the process's current sizes.
std::uint64_t processLimitAvailable()
{
    std::uint64_t available = kUnlimited;
    std::uint64_t sizePages = 0;
    std::uint64_t residentPages = 0;
    std::uint64_t sharedPages = 0;
    std::uint64_t textPages = 0;
    std::uint64_t libraryPages = 0;
    std::uint64_t dataPages = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> sizePages >> residentPages >> sharedPages >> textPages >> libraryPages >> dataPages;
    const std::uint64_t pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));

    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        available = std::min(available, remainingBelow(limit.rlim_cur, sizePages * pageSize));
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        available = std::min(available, remainingBelow(limit.rlim_cur, dataPages * pageSize));
    return available;
}

std::uint64_t platformAvailable()
{
    return std::min({systemAvailable(), cgroupAvailable(), processLimitAvailable()});
}

#elif defined(_WIN32)

// Windows refuses what it cannot commit, so the commit headroom and the address space left matter.
std::uint64_t platformAvailable()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return kUnlimited;
    return std::min<std::uint64_t>(status.ullAvailPageFile, status.ullAvailVirtual);
}

#else

std::uint64_t platformAvailable()
{
    return kUnlimited;
}

#endif

}  // namespace

std::uint64_t availableMemoryBytes()
{
    const std::uint64_t available = platformAvailable();
    return memoryCap != 0 ? std::min(available, memoryCap) : available;
}

void capAvailableMemory(std::uint64_t bytes)
{
    memoryCap = bytes;
}

std::string memoryShortage(std::uint64_t bytesNeeded, unsigned int width, unsigned int height)
{
    const std::uint64_t available = availableMemoryBytes();
    if (bytesNeeded <= available)
        return {};
    constexpr std::uint64_t kMegabyte = 1024 * 1024;
    char message[256];
    std::snprintf(message, sizeof message,
                  "Not enough memory for this image: %u x %u pixels need %llu MB, %llu MB are available", width, height,
                  static_cast<unsigned long long>((bytesNeeded + kMegabyte - 1) / kMegabyte),
                  static_cast<unsigned long long>(available / kMegabyte));
    return message;
}
