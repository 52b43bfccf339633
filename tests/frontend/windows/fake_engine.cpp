// Stands in for fleckfix where a test needs an engine that waits or fails. It prints one line
// naming its first argument, appends that argument to the file FAKE_ENGINE_LOG (if set), sleeps
// FAKE_ENGINE_SLEEP_MS milliseconds and exits with FAKE_ENGINE_EXIT (0 when not set).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

int numberFromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *input = argc > 1 ? argv[1] : "";
    if (const char *log = std::getenv("FAKE_ENGINE_LOG")) {
        if (std::FILE *file = std::fopen(log, "a")) {
            std::fprintf(file, "%s\n", input);
            std::fclose(file);
        }
    }
    std::printf("fake engine working on %s\n", input);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(numberFromEnvironment("FAKE_ENGINE_SLEEP_MS")));
    return numberFromEnvironment("FAKE_ENGINE_EXIT");
}
