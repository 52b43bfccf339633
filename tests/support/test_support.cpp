/*
 * Helpers for tests that drive the built engine as a child process. runProcess spawns a program
 * with stdin on /dev/null, drains its standard output and standard error together, and reports its
 * exit status or signal; runFleckfix points it at the engine binary. Around it sit a temporary
 * folder removed on destruction, a named pipe read without blocking, a file-size limit, whole-file
 * reads and writes, and synthetic RGB images built with setPixel.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

std::filesystem::path fixturePath(const std::string& name)
{
    return std::filesystem::path(FLECKFIX_FIXTURES_DIR) / name;
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "fleckfix-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // Giving the owner full rights back lets remove_all empty a folder that a test made
    // unreadable; errors go into an ignored code because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

NamedPipe::NamedPipe(const std::filesystem::path& path)
{
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the pipe " + path.string());
    // Opening the reading end non-blocking returns at once even with no writer yet, where a
    // blocking open would wait for one.
    readingEnd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (readingEnd_ < 0)
        throw std::runtime_error("cannot open the pipe " + path.string());
}

NamedPipe::~NamedPipe()
{
    close(readingEnd_);
}

std::string NamedPipe::received()
{
    std::string bytes;
    char buffer[4096];
    ssize_t count = 0;
    // The loop stops when read returns 0 (no writer left) or -1 (nothing buffered while a writer
    // still holds the pipe open), so the result is whatever has arrived so far.
    while ((count = read(readingEnd_, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(count));
    return bytes;
}

void limitFileSize(std::uint64_t bytes)
{
    // The limit applies to this test process and is inherited by every child spawned afterwards;
    // by default, a child that writes past it receives SIGXFSZ.
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("cannot limit the file size");
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets /dev/null as standard input, so an engine that reads stdin sees end of file
    // at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawnError = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so that each pipe reaches end of file once the child and
    // any descendants holding it have exited.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawnError != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawnError));
    }

    ProcessResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    // Both pipes are polled together, so a child blocked on a full stderr pipe cannot stall while
    // the parent waits on stdout.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }

    int status = 0;
    waitpid(pid, &status, 0);
    // Only one of exitCode and signal is set from the status.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

ProcessResult runFleckfix(const std::vector<std::string>& arguments)
{
    return runProcess(FLECKFIX_BINARY, arguments);
}

std::string readFileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void writeFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

ImageRows makeImage(int width, int height, std::uint8_t sample0, std::uint8_t sample1, std::uint8_t sample2)
{
    ImageRows image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel(image, x, y, sample0, sample1, sample2);
    return image;
}

ImageRows makeNoisySky(int width, int height)
{
    ImageRows sky(width, height);
    // The fixed seed makes every call build the same sky; the noise, (random >> 16) % 5 - 2, lies
    // in -2..2, so every sample stays within 38..47.
    std::uint32_t random = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            random = random * 1103515245u + 12345u;
            const int noise = static_cast<int>((random >> 16) % 5) - 2;
            setPixel(sky, x, y, static_cast<std::uint8_t>(40 + noise), static_cast<std::uint8_t>(38 + noise),
                     static_cast<std::uint8_t>(45 + noise));
        }
    return sky;
}

int largestSampleDifference(const ImageRows& a, const ImageRows& b, int x, int y)
{
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return largest;
}

void setPixel(ImageRows& image, int x, int y, std::uint8_t sample0, std::uint8_t sample1, std::uint8_t sample2)
{
    std::uint8_t* pixel = image.pixel(x, y);
    pixel[0] = sample0;
    pixel[1] = sample1;
    pixel[2] = sample2;
}

}  // namespace testsupport
