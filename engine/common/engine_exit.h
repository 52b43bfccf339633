#pragma once

#include <exception>
#include <string>
#include <utility>

// Ends the engine's run from anywhere below its entry, which catches it once, prints the error
// message when there is one and returns the status. Unwinding lets each owner release what it
// holds, such as an unfinished output file.
class EngineExit : public std::exception {
public:
    // An ending that has already said what it has to say (help, version, a libjpeg message).
    explicit EngineExit(int status) : status_(status) {}
    EngineExit(int status, std::string errorMessage)
        : status_(status), errorMessage_(std::move(errorMessage)), hasErrorMessage_(true)
    {
    }

    int status() const { return status_; }
    bool hasErrorMessage() const { return hasErrorMessage_; }
    const std::string& errorMessage() const { return errorMessage_; }
    const char* what() const noexcept override { return errorMessage_.c_str(); }

private:
    int status_;
    std::string errorMessage_;
    bool hasErrorMessage_ = false;
};
