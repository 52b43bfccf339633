/*
 * Captures a file's times when a TimeStampTransfer is built and writes them onto another file in
 * applyTo, so the capture has to come before the output replaces the source. On Windows the
 * creation, access and write times go through file handles. Elsewhere stat gives the access and
 * modification times, and utimensat sets them. A failed capture only stores its message, which is
 * reported when applyTo is called.
 */
#include "run/time_stamps.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

// Reading needs no write access to the source: a read-only camera file must work.

#ifdef _WIN32

struct FileTimes {
    FILETIME creation;
    FILETIME lastAccess;
    FILETIME lastWrite;
};

namespace {

HANDLE openForTimes(const std::string& path, DWORD access)
{
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TimeStampTransfer::TimeStampTransfer(const std::string& source) : times_(std::make_unique<FileTimes>())
{
    HANDLE file = openForTimes(source, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) {
        sourceError_ = "Error getting source file handle\n";
        return;
    }
    // A failed read keeps its message, but the handle is still closed.
    if (!GetFileTime(file, &times_->creation, &times_->lastAccess, &times_->lastWrite))
        sourceError_ = "Error reading time stamp from source file\n";
    CloseHandle(file);
}

int TimeStampTransfer::applyTo(const std::string& destination)
{
    if (sourceError_ != nullptr) {
        std::fputs(sourceError_, stderr);
        return -1;
    }
    HANDLE file = openForTimes(destination, FILE_WRITE_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "Error getting destination file handle\n");
        return -1;
    }
    // The handle is closed before the result is checked, so it is released on failure too.
    bool set = SetFileTime(file, &times_->creation, &times_->lastAccess, &times_->lastWrite);
    CloseHandle(file);
    if (!set) {
        std::fprintf(stderr, "Error setting time stamp on destination file\n");
        return -1;
    }
    return 0;
}

#else

struct FileTimes {
    struct timespec accessAndModification[2];
};

TimeStampTransfer::TimeStampTransfer(const std::string& source) : times_(std::make_unique<FileTimes>())
{
    struct stat status;
    if (stat(source.c_str(), &status) != 0) {
        sourceError_ = "Error getting source file handle\n";
        return;
    }
    times_->accessAndModification[0] = status.st_atim;
    times_->accessAndModification[1] = status.st_mtim;
}

int TimeStampTransfer::applyTo(const std::string& destination)
{
    if (sourceError_ != nullptr) {
        std::fputs(sourceError_, stderr);
        return -1;
    }
    struct stat status;
    // This stat only checks that the destination exists, so a missing file gets the handle message
    // rather than the setting one.
    if (stat(destination.c_str(), &status) != 0) {
        std::fprintf(stderr, "Error getting destination file handle\n");
        return -1;
    }
    // Flags 0 follows symbolic links, and AT_FDCWD resolves a relative path from the working
    // directory.
    if (utimensat(AT_FDCWD, destination.c_str(), times_->accessAndModification, 0) != 0) {
        std::fprintf(stderr, "Error setting time stamp on destination file\n");
        return -1;
    }
    return 0;
}

#endif

TimeStampTransfer::~TimeStampTransfer() = default;

int transferTimeStamp(const std::string& source, const std::string& destination)
{
    // The times are read and applied at once here, while runRepair keeps its own TimeStampTransfer
    // from before the output is written.
    return TimeStampTransfer(source).applyTo(destination);
}
