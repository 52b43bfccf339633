#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imagefiles/image_rows.h"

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

struct ProcessResult {
    int exitCode = -1;   // 0..255 as the system reports it (-1 from the program reads 255)
    int signal = 0;      // the signal that ended the process, 0 when it exited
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

// Writes an RGB image as a baseline YCbCr JPEG with 4:4:4 sampling at `quality`.
void writeTestJpeg(const std::filesystem::path& path, const ImageRows& rgb, int quality = 100);

// Writes an RGB image as an RGB-coded JPEG, 4:4:4, every quantisation step 1: samples decode back
// within 1 of what was written (exactly, in flat areas). Expected results of pixel-exact tests
// come from `decodeTestJpeg` of the file, not from the image written.
void writeRgbTestJpeg(const std::filesystem::path& path, const ImageRows& rgb);

// Decodes a JPEG to RGB as the engine does for BMP output (accurate integer DCT, fancy upsampling).
ImageRows decodeTestJpeg(const std::filesystem::path& path);

}  // namespace testsupport
