// Stands in for fleckfix where a test needs an engine that waits, fails or dies. It prints one
// line naming its first argument, appends that argument to the file FAKE_ENGINE_LOG (if set),
// writes every argument on a line of its own to the file FAKE_ENGINE_ARGUMENTS_LOG (if set),
// writes the start of a picture to its second argument when FAKE_ENGINE_PARTIAL_OUTPUT is set
// (as an engine that dies half-way through its output would leave it), sleeps
// FAKE_ENGINE_SLEEP_MS milliseconds, then dies of FAKE_ENGINE_CRASH ("abort", "segv" or "kill")
// or exits with FAKE_ENGINE_EXIT (0 when not set).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

int numberFromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

void writePartialOutput(const char *path)
{
    if (std::FILE *file = std::fopen(path, "wb")) {
        // A JPEG start-of-image marker and the beginning of a JFIF header, nothing more.
        static const unsigned char start[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'};
        std::fwrite(start, 1, sizeof start, file);
        std::fclose(file);
    }
}

// Ends the process by the named signal, without leaving a core file behind.
void dieOf(const char *how)
{
#ifndef _WIN32
    const rlimit noCoreFile = {0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFile);
    if (std::strcmp(how, "kill") == 0)
        std::raise(SIGKILL);
#endif
    if (std::strcmp(how, "segv") == 0)
        std::raise(SIGSEGV);
    std::abort();
}

}  // namespace

int main(int argc, char **argv)
{
    const char *input = argc > 1 ? argv[1] : "";
    if (const char *log = std::getenv("FAKE_ENGINE_LOG")) {
        if (std::FILE *file = std::fopen(log, "a")) {
            std::fprintf(file, "%s\n", input);
            std::fclose(file);
        }
    }
    if (const char *log = std::getenv("FAKE_ENGINE_ARGUMENTS_LOG")) {
        if (std::FILE *file = std::fopen(log, "w")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(file, "%s\n", argv[i]);
            std::fclose(file);
        }
    }
    std::printf("fake engine working on %s\n", input);
    std::fflush(stdout);
    if (std::getenv("FAKE_ENGINE_PARTIAL_OUTPUT") && argc > 2)
        writePartialOutput(argv[2]);
    std::this_thread::sleep_for(std::chrono::milliseconds(numberFromEnvironment("FAKE_ENGINE_SLEEP_MS")));
    if (const char *crash = std::getenv("FAKE_ENGINE_CRASH"))
        dieOf(crash);
    return numberFromEnvironment("FAKE_ENGINE_EXIT");
}
