#include "common/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int verbosityMask = 3;
void (*fatalErrorCleanup)() = nullptr;
void (*processEnd)(int status) = nullptr;  // std::exit when not set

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
}

void setFatalErrorCleanup(void (*cleanup)())
{
    fatalErrorCleanup = cleanup;
}

void setProcessEnd(void (*end)(int status))
{
    processEnd = end;
}

void endProcess(int status)
{
    if (fatalErrorCleanup != nullptr)
        fatalErrorCleanup();
    if (processEnd != nullptr)
        processEnd(status);
    std::exit(status);
}

void fatalError(const char* message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "\n\nError: %s\n\n", message);
    endProcess(-1);
}
