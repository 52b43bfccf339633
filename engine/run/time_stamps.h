#pragma once

#include <memory>
#include <string>

// The times of a file, read before the output may replace it (a repair in place).
struct FileTimes;

// Reads the source's times when made, so that a repair in place still gets the original's times,
// and sets them on the destination in `applyTo`, which reports any failure there with one of the
// four time-stamp messages on standard error.
class TimeStampTransfer {
public:
    explicit TimeStampTransfer(const std::string& source);
    ~TimeStampTransfer();
    TimeStampTransfer(const TimeStampTransfer&) = delete;
    TimeStampTransfer& operator=(const TimeStampTransfer&) = delete;

    // Returns 0 on success, -1 after reporting a failure.
    int applyTo(const std::string& destination);

private:
    std::unique_ptr<FileTimes> times_;
    const char* sourceError_ = nullptr;
};

// Gives `destination` the access and modification times of `source` (and, on Windows, its
// creation time). Returns 0 on success, -1 after reporting a failure.
int transferTimeStamp(const std::string& source, const std::string& destination);
