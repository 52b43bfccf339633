#include "common/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/engine_exit.h"

namespace {

int verbosityMask = 3;

}  // namespace

void setMessageVerbosity(int mask)
{
    verbosityMask = mask;
}

bool messageLevelEnabled(int level)
{
    return (level & verbosityMask) != 0;
}

void printMessage(int level, const char* format, ...)
{
    if (!messageLevelEnabled(level))
        return;
    std::va_list arguments;
    va_start(arguments, format);
    std::fputc('\n', stdout);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    // A program that reads the report through a pipe sees each message as it is printed; there
    // are few messages in a run, so the flushes cost nothing worth counting.
    std::fflush(stdout);
}

void fatalError(const char* message)
{
    throw EngineExit(-1, message);
}

int reportEngineExit(const EngineExit& exit)
{
    std::fflush(stdout);
    if (exit.hasErrorMessage())
        std::fprintf(stderr, "\n\nError: %s\n\n", exit.errorMessage().c_str());
    return exit.status();
}
