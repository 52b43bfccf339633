#pragma once

class EngineExit;

// Message levels: bits of the verbosity mask.
enum MessageLevel : int {
    kReportMessages = 1,    // settings and statistics reports, map-file summary
    kStepMessages = 2,      // steps of the run
    kProgressMessages = 4,  // percentages and cluster messages
};

// The verbosity mask that printMessage tests; set once from the options.
void setMessageVerbosity(int mask);
bool messageLevelEnabled(int level);

// Writes a newline and the formatted message on standard output when `level` is in the mask, and
// flushes it. Messages of any length are written whole.
[[gnu::format(printf, 2, 3)]] void printMessage(int level, const char* format, ...);

// Ends the run with status -1 and `message`, which the entry prints as "\n\nError: <message>\n\n"
// on standard error (throws EngineExit).
[[noreturn]] void fatalError(const char* message);

// What the entry does with an EngineExit: flushes standard output, prints the error message, if
// any, on standard error and returns the exit status.
int reportEngineExit(const EngineExit& exit);
