#pragma once

#include <cstdio>
#include <string>

// An output file that appears at its destination only when it is complete: it is written to a
// temporary file in the destination's folder and renamed over the destination by `commit`.
// Until then an existing destination stays as it was. The temporary file is removed when the
// object goes uncommitted (also when the run ends through EngineExit), and on SIGINT, SIGTERM
// or SIGHUP.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the destination cannot be written: a missing or unwritable folder, a folder at
    // that path, or an existing file that may not be written.
    bool create(const std::string& destination);

    std::FILE* stream() { return stream_; }

    // Flushes, closes and renames the temporary file over the destination. False (and nothing
    // changed at the destination) when any of that fails.
    bool commit();

    // Removes the temporary file; the destination is untouched.
    void discard();

private:
    std::string destination_;
    std::string temporaryPath_;
    std::FILE* stream_ = nullptr;
};
