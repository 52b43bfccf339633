#pragma once

#include <cstdio>
#include <string>

// An output file (an image or a pixel map) that appears at its destination only when it is
// complete: it is written to a temporary file in the destination's folder and renamed over the
// destination by `commit`. Until then an existing destination stays as it was. The temporary file
// is removed when the object goes uncommitted (also when the run ends through EngineExit), and on
// SIGINT, SIGTERM or SIGHUP.
//
// A destination that is a symbolic link is followed: the file it points to is replaced and the
// link stays. A destination that exists but is not a regular file (a device, a named pipe) is
// written straight into, since replacing it would lose what it is. A replaced file keeps its
// owner, group and mode; when the owner cannot be kept, a warning goes to standard error.
class OutputFile {
public:
    // Only Windows tells the two apart: text files get CR LF line ends there.
    enum class Content { Binary, Text };

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the destination cannot be written: a missing or unwritable folder, a folder at
    // that path, an existing file that may not be written, or a loop of links.
    bool create(const std::string& destination, Content content = Content::Binary);

    std::FILE* stream() { return stream_; }

    // Flushes, closes and renames the temporary file over the destination. False (and nothing
    // changed at the destination, unless it is written straight into) when any of that fails.
    bool commit();

    // Removes the temporary file; the destination is untouched.
    void discard();

private:
    std::string destination_;  // with links followed
    std::string temporaryPath_;
    std::FILE* stream_ = nullptr;
};

// Sets up the signals for output files, once per process: SIGINT, SIGTERM and SIGHUP remove the
// unfinished temporary file and then end the process as they would have (a signal that the parent
// left ignored, as nohup does, stays ignored); SIGPIPE and SIGXFSZ are ignored, so that a closed
// pipe or the file-size limit fails the write, whose error path cleans up. `OutputFile::create`
// calls it; the engine's entry calls it first so that standard output is covered from the start.
void installOutputSignalHandling();
