#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One marker segment of a JPEG file before its first scan: the marker code (0xE0 for APP0, 0xFE
// for COM, ...) and its payload without the length bytes.
struct JpegSegment {
    int marker = 0;
    std::string payload;
};

// The segments from after the start-of-image marker up to and including the first start-of-scan.
std::vector<JpegSegment> readJpegSegments(const std::string& fileBytes);

// The application and comment segments, in file order.
std::vector<JpegSegment> markerSegments(const std::vector<JpegSegment>& segments);

struct FrameComponent {
    int id = 0;
    int horizontalSampling = 0;
    int verticalSampling = 0;
    int quantTable = 0;
    bool operator==(const FrameComponent&) const = default;
};

// The frame header's components and the quantisation tables by slot (empty slots have no values).
std::vector<FrameComponent> frameComponents(const std::vector<JpegSegment>& segments);
std::array<std::vector<int>, 4> quantisationTables(const std::vector<JpegSegment>& segments);

// The JFIF APP0 segment's version and density, when there is one.
struct JfifHeader {
    bool present = false;
    int majorVersion = 0;
    int minorVersion = 0;
    int densityUnit = 0;
    int xDensity = 0;
    int yDensity = 0;
    bool operator==(const JfifHeader&) const = default;
};
JfifHeader jfifHeader(const std::vector<JpegSegment>& segments);

bool isExifSegment(const JpegSegment& segment);
bool isJfifSegment(const JpegSegment& segment);

}  // namespace testsupport
