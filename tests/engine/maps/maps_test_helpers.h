/*
 * Shared helpers for the map tests. They give PixelMapEntry equality and gtest printing, so
 * entries can be compared and shown in failure messages. makeBlock builds entries, samplesOf
 * flattens an image into its bytes for whole-image comparison, captureMessages captures standard
 * output around an action at a chosen message verbosity, and readBmpPixels reads a 24-bit BMP into
 * top-down RGB rows. The only state they share is the message verbosity, which captureMessages
 * raises and then sets back to 3.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/image_rows.h"
#include "common/messages.h"
#include "common/pixel_map_entry.h"
#include "support/test_support.h"

// All six fields take part, so entries that differ only in peakIntensity are unequal; the map-line
// cases therefore expect a line with a sixth field to leave peakIntensity at 0.
inline bool operator==(const PixelMapEntry& a, const PixelMapEntry& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.fixRadius == b.fixRadius &&
           a.peakIntensity == b.peakIntensity;
}

// Prints the fields in map-line order, separated by '|', so a failing entry reads like a line of a
// map file.
inline void PrintTo(const PixelMapEntry& entry, std::ostream* out)
{
    *out << entry.x1 << '|' << entry.y1 << '|' << entry.x2 << '|' << entry.y2 << '|' << entry.fixRadius << '|'
         << entry.peakIntensity;
}

namespace mapstest {

inline PixelMapEntry makeBlock(int x1, int y1, int x2, int y2, int fixRadius, int peakIntensity = 0)
{
    PixelMapEntry entry;
    entry.x1 = x1;
    entry.y1 = y1;
    entry.x2 = x2;
    entry.y2 = y2;
    entry.fixRadius = fixRadius;
    entry.peakIntensity = peakIntensity;
    return entry;
}

// Rows are appended top to bottom, each rowSize() bytes long, so two images compare equal only
// when every row's bytes match in order.
inline std::vector<std::uint8_t> samplesOf(const ImageRows& image)
{
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < image.height(); ++y)
        samples.insert(samples.end(), image.row(y), image.row(y) + image.rowSize());
    return samples;
}

// Standard output written by `action` with every message level enabled.
template <typename Action>
std::string captureMessages(Action&& action, int verbosity = 7)
{
    // Verbosity 7 enables every message level, so tests can check informational text as well as
    // warnings.
    setMessageVerbosity(verbosity);
    testing::internal::CaptureStdout();
    action();
    // Flushing before collecting makes output still held in the stdio buffer reach the capture.
    std::fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();
    // Resets to 3 whatever the level was before the call.
    setMessageVerbosity(3);
    return output;
}

// The pixels of a 24-bit BMP file, as top-down RGB rows.
inline ImageRows readBmpPixels(const std::filesystem::path& path)
{
    const std::string bytes = testsupport::readFileBytes(path);
    // Reads a little-endian 32-bit value; bytes.at throws std::out_of_range if the file is too
    // short for the header. The top byte is widened to uint32 before shifting so that the shift
    // into bit 31 is well defined.
    auto readInt32 = [&](std::size_t offset) {
        return static_cast<std::int32_t>(
            static_cast<std::uint8_t>(bytes.at(offset)) | static_cast<std::uint8_t>(bytes.at(offset + 1)) << 8 |
            static_cast<std::uint8_t>(bytes.at(offset + 2)) << 16 |
            static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(offset + 3))) << 24);
    };
    const std::size_t dataOffset = static_cast<std::size_t>(readInt32(10));
    const int width = readInt32(18);
    const int height = readInt32(22);
    // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes of pixels, (15 + 3) / 4
    // * 4 = 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    ImageRows pixels(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up for a positive height, so output row y comes from stored row
        // height - 1 - y.
        const std::size_t row = dataOffset + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x) * 3;
            // Each stored pixel is blue, green, red, so bytes at+2, at+1 and at are passed as R, G
            // and B.
            testsupport::setPixel(pixels, x, y, static_cast<std::uint8_t>(bytes.at(at + 2)),
                                  static_cast<std::uint8_t>(bytes.at(at + 1)), static_cast<std::uint8_t>(bytes.at(at)));
        }
    }
    return pixels;
}

}  // namespace mapstest
