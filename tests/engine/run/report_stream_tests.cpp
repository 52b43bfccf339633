// The engine's report reaches a reading program (the desktop front end) as it is printed, not in
// buffer-sized bursts when standard output is a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/test_support.h"

extern char** environ;

namespace {

using namespace testsupport;

// Appends what arrives on `descriptor` to `received` until it holds `wanted`, the pipe closes or
// `seconds` have passed; true when `wanted` arrived.
bool readUntil(int descriptor, std::string& received, const std::string& wanted, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (received.find(wanted) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{descriptor, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        received.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

TEST(ReportStream, MessagesReachAPipeWhileTheRunWaits)
{
    // The run stops at the dark frame, a named pipe that nobody writes yet: the messages printed
    // before it can reach the reader only if the engine has flushed them.
    TemporaryFolder folder;
    const std::string darkFrame = (folder / "dark.jpg").string();
    ASSERT_EQ(mkfifo(darkFrame.c_str(), 0600), 0);
    int output[2];
    ASSERT_EQ(pipe(output), 0);

    std::string program = FLECKFIX_BINARY;
    std::string subtraction = "-a5";
    std::string darkSwitch = "-k" + darkFrame;
    std::string photo = fixturePath("Canon_40D.jpg").string();
    std::string result = (folder / "out.jpg").string();
    char* argv[] = {program.data(), subtraction.data(), darkSwitch.data(), photo.data(), result.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    ASSERT_EQ(spawned, 0);

    std::string received;
    const bool arrivedWhileWaiting = readUntil(output[0], received, "\nLoading dark frame...", 20);
    EXPECT_TRUE(arrivedWhileWaiting) << "received so far: " << received;
    if (arrivedWhileWaiting) {
        // Let the run finish with the photograph itself as its dark frame.
        writeFileBytes(darkFrame, readFileBytes(photo));
        readUntil(output[0], received, "end of output that never comes", 20);
    } else {
        kill(pid, SIGKILL);
    }
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (arrivedWhileWaiting) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_NE(received.find("\nDoing dark frame subtraction...\n\nSaving output file..."), std::string::npos)
            << received;
    }
}

}  // namespace
