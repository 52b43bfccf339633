#pragma once

#include <string>
#include <vector>

// Ends the benchmark with status 2 after "<program>: <message>" on standard error.
[[noreturn]] void fail(const std::string& message);

struct Measurement {
    double seconds = 0;
    long peakKilobytes = 0;
};

// Runs one command with standard output and error on /dev/null and measures its wall time and peak
// resident memory; ends the benchmark when it fails.
Measurement runCommand(const std::vector<std::string>& command);
