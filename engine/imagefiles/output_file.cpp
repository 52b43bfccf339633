#include "imagefiles/output_file.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The temporary file being written, kept in a plain buffer so that a signal handler, which cannot
// unwind to the object's destructor, may read it. One output file exists per process.
char pendingTemporaryPath[4096] = "";

#ifndef _WIN32
extern "C" void removeTemporaryFileAndDie(int signalNumber)
{
    if (pendingTemporaryPath[0] != '\0')
        unlink(pendingTemporaryPath);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}
#endif

void trackTemporaryFile(const std::string& path)
{
    if (path.size() >= sizeof pendingTemporaryPath)
        return;  // too long to track; the object still removes it on every ordinary path
    std::memcpy(pendingTemporaryPath, path.c_str(), path.size() + 1);
#ifndef _WIN32
    std::signal(SIGINT, removeTemporaryFileAndDie);
    std::signal(SIGTERM, removeTemporaryFileAndDie);
    std::signal(SIGHUP, removeTemporaryFileAndDie);
#endif
}

void forgetTemporaryFile()
{
    pendingTemporaryPath[0] = '\0';
}

bool destinationIsWritable(const std::filesystem::path& destination)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(destination, error);
    if (std::filesystem::is_directory(status))
        return false;
#ifndef _WIN32
    if (std::filesystem::exists(status) && access(destination.c_str(), W_OK) != 0)
        return false;
#else
    if (std::filesystem::exists(status) && _access(destination.string().c_str(), 2) != 0)
        return false;
#endif
    return true;
}

}  // namespace

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::create(const std::string& destination)
{
    const std::filesystem::path destinationPath(destination);
    if (destination.empty() || !destinationIsWritable(destinationPath))
        return false;
    destination_ = destination;

    std::filesystem::path folder = destinationPath.parent_path();
    const std::string name = destinationPath.filename().string();
    std::string pattern = (folder / ("." + name + ".fleckfix-XXXXXX")).string();
#ifdef _WIN32
    if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0)
        return false;
    stream_ = std::fopen(pattern.c_str(), "wb");
    if (stream_ == nullptr)
        return false;
#else
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return false;
    // The file gets the mode that the destination has, or that a newly created file would get.
    struct stat existing;
    if (stat(destination.c_str(), &existing) == 0) {
        fchmod(descriptor, existing.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
    }
    stream_ = fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
        close(descriptor);
        std::remove(pattern.c_str());
        return false;
    }
#endif
    temporaryPath_ = pattern;
    trackTemporaryFile(temporaryPath_);
    return true;
}

bool OutputFile::commit()
{
    if (stream_ == nullptr)
        return false;
    bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    written = std::fclose(stream_) == 0 && written;
    stream_ = nullptr;
    if (!written) {
        discard();
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporaryPath_, destination_, error);
    if (error) {
        discard();
        return false;
    }
    temporaryPath_.clear();
    forgetTemporaryFile();
    return true;
}

void OutputFile::discard()
{
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        std::remove(temporaryPath_.c_str());
        temporaryPath_.clear();
        forgetTemporaryFile();
    }
}
