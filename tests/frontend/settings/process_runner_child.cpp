// The child process of the runner's tests. Usage:
//   silent                 print nothing, exit 0
//   write TEXT             write TEXT to standard output in one piece, exit 0
//   interleave             alternate lines on standard output and standard error
//   exit N                 exit with status N
//   wait                   print "started", then sleep for a minute
//   process-group          print the process id and the process group id (POSIX)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const char* mode = argv[1];
    if (std::strcmp(mode, "silent") == 0)
        return 0;
    if (std::strcmp(mode, "write") == 0 && argc == 3) {
        std::fwrite(argv[2], 1, std::strlen(argv[2]), stdout);
        return 0;
    }
    if (std::strcmp(mode, "interleave") == 0) {
        for (int line = 1; line <= 3; ++line) {
            std::fprintf(stdout, "out%d\n", line);
            std::fflush(stdout);
            std::fprintf(stderr, "err%d\n", line);
            std::fflush(stderr);
        }
        return 0;
    }
    if (std::strcmp(mode, "exit") == 0 && argc == 3)
        return std::atoi(argv[2]);
    if (std::strcmp(mode, "wait") == 0) {
        std::fputs("started\n", stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
#ifndef _WIN32
    if (std::strcmp(mode, "process-group") == 0) {
        std::printf("%ld %ld", static_cast<long>(getpid()), static_cast<long>(getpgrp()));
        return 0;
    }
#endif
    return 64;
}
