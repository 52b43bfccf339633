#pragma once

// Message levels: bits of the verbosity mask.
enum MessageLevel : int {
    kReportMessages = 1,    // settings and statistics reports, map-file summary
    kStepMessages = 2,      // steps of the run
    kProgressMessages = 4,  // percentages and cluster messages
};

// The verbosity mask that printMessage tests; set once from the options.
void setMessageVerbosity(int mask);
bool messageLevelEnabled(int level);

// Writes a newline and the formatted message on standard output when `level` is in the mask.
// Messages of any length are written whole.
[[gnu::format(printf, 2, 3)]] void printMessage(int level, const char* format, ...);

// Writes "\n\nError: <message>\n\n" on standard error, removes unfinished output files and ends
// the process with status -1.
[[noreturn]] void fatalError(const char* message);

// Removes unfinished output files and ends the process with `status`: every way out of the engine
// short of returning from its entry (errors, help, version) passes here.
[[noreturn]] void endProcess(int status);

// Replaces std::exit as the last step of endProcess. The replacement must not return; it may throw,
// which lets a test harness run the whole engine inside its own process.
void setProcessEnd(void (*end)(int status));

// A routine that fatalError and endProcess run before the process ends (removing unfinished output files).
void setFatalErrorCleanup(void (*cleanup)());
