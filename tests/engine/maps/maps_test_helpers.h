#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "common/image_rows.h"
#include "common/messages.h"
#include "common/pixel_map_entry.h"

inline bool operator==(const PixelMapEntry& a, const PixelMapEntry& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.fixRadius == b.fixRadius
           && a.peakIntensity == b.peakIntensity;
}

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
    setMessageVerbosity(verbosity);
    testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();
    setMessageVerbosity(3);
    return output;
}

}  // namespace mapstest
