/*
 * Runs benchmark commands as child processes and measures each one: runCommand spawns it without a
 * shell, waits for it and returns its wall time and the peak resident memory that wait4 reports,
 * while fail ends the whole program on any error.
 */
#include "bench_process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

void fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::exit(2);
}

// Runs one command with standard output and error on /dev/null; ends the benchmark when it fails.
Measurement runCommand(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawn needs argv to end with a null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null too, so a command that reads input never waits on the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn uses argv[0] as a path without searching PATH, so the first word must name the
    // file.
    const int spawnError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0)
        fail("cannot start " + command[0] + ": " + std::strerror(spawnError));
    int status = 0;
    rusage usage{};
    // Retries when a signal interrupts the wait; ru_maxrss is in kilobytes on Linux.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            fail("wait4 failed");
    }
    const auto end = std::chrono::steady_clock::now();

    // A child killed by a signal also counts as a failed run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& argument : command)
            line += argument + " ";
        fail("this run failed: " + line);
    }
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}
