#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/engine_exit.h"
#include "common/image_rows.h"

namespace testsupport {

// A file of the bundled test photographs (tests/fixtures).
std::filesystem::path fixturePath(const std::string& name);

// A fresh empty folder, removed with everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A named pipe made at `path` with its reading end open. The end is opened without waiting for a
// writer, so no test can hang on it: what writers put in (up to the pipe's buffer, 64 KiB on Linux)
// waits there, and `received` takes it once they have closed the pipe.
class NamedPipe {
public:
    explicit NamedPipe(const std::filesystem::path& path);
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    std::string received();

private:
    int readingEnd_ = -1;
};

// Limits the size of every file this process writes from now on, as `ulimit -f` does; for the
// child of a death test, which stands for a full disk.
void limitFileSize(std::uint64_t bytes);

struct ProcessResult {
    int exitCode = -1;  // 0..255 as the system reports it (-1 from the program reads 255)
    int signal = 0;     // the signal that ended the process, 0 when it exited
    std::string standardOutput;
    std::string standardError;
};

// Runs `program` with `arguments`, no standard input, and collects both outputs.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments);

// Runs the built fleckfix engine.
ProcessResult runFleckfix(const std::vector<std::string>& arguments);

std::string readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);

// A width x height image filled with one colour.
ImageRows makeImage(int width, int height, std::uint8_t sample0, std::uint8_t sample1, std::uint8_t sample2);
void setPixel(ImageRows& image, int x, int y, std::uint8_t sample0, std::uint8_t sample1, std::uint8_t sample2);
// A dim sky with the noise of a sensor (each pixel raised or lowered by up to 2 levels in all its
// samples), the same at every call.
ImageRows makeNoisySky(int width, int height);
// The largest difference between a sample of pixel (x, y) of `a` and the same sample of `b`.
int largestSampleDifference(const ImageRows& a, const ImageRows& b, int x, int y);

// How `writeTestJpeg` encodes: baseline, 4:4:4, YCbCr unless asked otherwise.
struct TestJpegOptions {
    int quality = 100;
    bool rgbColorSpace = false;     // RGB-coded with quantisation steps of 1: decodes within 1 of the input
    bool grayscale = false;         // one component, from the first sample of each pixel
    bool subsampledChroma = false;  // 4:2:0 instead of 4:4:4
    int densityUnit = 0;            // JFIF density: 0 aspect ratio, 1 dots per inch, 2 per centimetre
    int xDensity = 1;
    int yDensity = 1;
};

void writeTestJpeg(const std::filesystem::path& path, const ImageRows& rgb, const TestJpegOptions& options = {});

// An RGB-coded JPEG whose samples decode back within 1 of what was written (exactly in flat
// areas). Expected results of pixel-exact tests come from `decodeTestJpeg` of the file.
void writeRgbTestJpeg(const std::filesystem::path& path, const ImageRows& rgb);

// Decodes a JPEG to RGB as the engine does for BMP output (accurate integer DCT, fancy upsampling).
ImageRows decodeTestJpeg(const std::filesystem::path& path);

// The EngineExit that `step` ends the run with; a test failure, and status 0 without a message,
// when it returns normally.
template <typename Step>
EngineExit engineExitOf(Step&& step)
{
    try {
        step();
    } catch (const EngineExit& exit) {
        return exit;
    }
    ADD_FAILURE() << "the step returned instead of ending the run";
    return EngineExit(0);
}

// The message of the fatal error (status -1) that `step` ends the run with.
template <typename Step>
std::string fatalErrorOf(Step&& step)
{
    const EngineExit exit = engineExitOf(std::forward<Step>(step));
    EXPECT_EQ(exit.status(), -1);
    EXPECT_TRUE(exit.hasErrorMessage());
    return exit.errorMessage();
}

}  // namespace testsupport
