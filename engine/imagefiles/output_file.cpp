#include "imagefiles/output_file.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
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
}

void forgetTemporaryFile()
{
    pendingTemporaryPath[0] = '\0';
}

// Beside the destination, named after it: "." + name + kTemporarySuffix.
constexpr const char* kTemporarySuffix = ".fleckfix-XXXXXX";

// The temporary file's name within `nameLimit` bytes: the part taken from the destination's name
// is shortened, at a character boundary of UTF-8, so that long names can still be written.
std::string temporaryNameFor(const std::string& name, std::size_t nameLimit)
{
    const std::size_t fixedLength = 1 + std::strlen(kTemporarySuffix);
    std::size_t kept = name.size();
    if (nameLimit > fixedLength && kept > nameLimit - fixedLength) {
        kept = nameLimit - fixedLength;
        while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
            --kept;
    }
    std::string temporaryName = ".";
    temporaryName.append(name, 0, kept).append(kTemporarySuffix);
    return temporaryName;
}

// Where writing to `path` lands: symbolic links are followed (a relative target is taken from the
// link's folder) up to a limit, as the system does; nothing for a loop of links.
std::optional<std::filesystem::path> followLinks(std::filesystem::path path)
{
    constexpr int kMaximumLinks = 40;
    for (int links = 0; links <= kMaximumLinks; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            return path;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

#ifdef _WIN32

bool destinationIsWritable(const std::filesystem::path& destination)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(destination, error);
    if (std::filesystem::is_directory(status))
        return false;
    return !std::filesystem::exists(status) || _access(destination.string().c_str(), 2) == 0;
}

std::FILE* openTemporaryFile(std::string& pattern, const std::string&, const char* mode)
{
    if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0)
        return nullptr;
    return std::fopen(pattern.c_str(), mode);
}

#else

std::size_t nameLimitOf(const std::filesystem::path& folder)
{
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The replacement keeps the owner, group and mode of the file it replaces. Where the owner cannot
// be kept, the set-user and set-group bits are dropped so that they never pass to another owner.
void takeOverOwnerAndMode(int descriptor, const struct stat& replaced, const std::string& destination)
{
    mode_t mode = replaced.st_mode & 07777;
    struct stat made;
    const bool sameOwner =
        fstat(descriptor, &made) == 0 && made.st_uid == replaced.st_uid && made.st_gid == replaced.st_gid;
    if (!sameOwner && fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
        std::fprintf(stderr, "Warning - can't keep the owner and group of %s\n", destination.c_str());
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    fchmod(descriptor, mode);
}

std::FILE* openTemporaryFile(std::string& pattern, const std::string& destination, const char* mode)
{
    // mkstemp fills in the name before it creates the file, so when it works on the tracked copy a
    // signal that arrives as soon as the file exists already finds its name.
    const bool tracked = pattern.size() < sizeof pendingTemporaryPath;
    trackTemporaryFile(pattern);
    const int descriptor = mkstemp(tracked ? pendingTemporaryPath : pattern.data());
    if (tracked)
        pattern = pendingTemporaryPath;
    if (descriptor < 0) {
        forgetTemporaryFile();
        return nullptr;
    }
    struct stat existing;
    if (stat(destination.c_str(), &existing) == 0) {
        takeOverOwnerAndMode(descriptor, existing, destination);
    } else {
        // The mode that a newly created file would get.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
    }
    std::FILE* stream = fdopen(descriptor, mode);
    if (stream == nullptr) {
        close(descriptor);
        std::remove(pattern.c_str());
        forgetTemporaryFile();
    }
    return stream;
}

#endif

}  // namespace

void installOutputSignalHandling()
{
#ifndef _WIN32
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current;
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = removeTemporaryFileAndDie;
        sigemptyset(&cleanup.sa_mask);
        sigaction(signalNumber, &cleanup, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::create(const std::string& destination, Content content)
{
    installOutputSignalHandling();
    const char* mode = content == Content::Text ? "w" : "wb";
    if (destination.empty())
        return false;
#ifdef _WIN32
    const std::optional<std::filesystem::path> target = std::filesystem::path(destination);
    if (!destinationIsWritable(*target))
        return false;
#else
    struct stat existing;
    const bool exists = stat(destination.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return false;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe: whatever is written goes to it, and nothing is left to remove.
        const int descriptor = open(destination.c_str(), O_WRONLY | O_NOCTTY);
        if (descriptor < 0)
            return false;
        stream_ = fdopen(descriptor, mode);
        if (stream_ == nullptr)
            close(descriptor);
        destination_ = destination;
        return stream_ != nullptr;
    }
    if (exists && access(destination.c_str(), W_OK) != 0)
        return false;
    const std::optional<std::filesystem::path> target = followLinks(destination);
    if (!target)
        return false;
#endif
    destination_ = target->string();

    const std::filesystem::path folder = target->parent_path();
#ifdef _WIN32
    const std::size_t nameLimit = 255;
#else
    const std::size_t nameLimit = nameLimitOf(folder);
#endif
    std::string pattern = (folder / temporaryNameFor(target->filename().string(), nameLimit)).string();
    stream_ = openTemporaryFile(pattern, destination_, mode);
    if (stream_ == nullptr)
        return false;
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
    if (temporaryPath_.empty())
        return true;  // written straight into the destination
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
