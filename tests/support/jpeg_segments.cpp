/*
 * Splits a JPEG's header into segments, from the start-of-image marker to the first start-of-scan,
 * each kept as a marker code and a payload. Every byte is read through a bounds check that throws
 * std::runtime_error on a truncated file. The other functions scan that list for the application
 * and comment segments, the first frame header's components, the quantisation tables by slot, and
 * the JFIF header's fields.
 */
#include "support/jpeg_segments.h"

#include <stdexcept>

namespace testsupport {

namespace {

int byteAt(const std::string& bytes, std::size_t index)
{
    // Any read past the end becomes an exception, so a truncated input fails the test instead of
    // reading outside the string.
    if (index >= bytes.size())
        throw std::runtime_error("JPEG segment runs past the end of the file");
    return static_cast<unsigned char>(bytes[index]);
}

int bigEndian16(const std::string& bytes, std::size_t index)
{
    return byteAt(bytes, index) << 8 | byteAt(bytes, index + 1);
}

}  // namespace

std::vector<JpegSegment> readJpegSegments(const std::string& fileBytes)
{
    if (byteAt(fileBytes, 0) != 0xFF || byteAt(fileBytes, 1) != 0xD8)
        throw std::runtime_error("not a JPEG file");
    std::vector<JpegSegment> segments;
    std::size_t position = 2;
    while (true) {
        // Extra 0xFF fill bytes before a marker are skipped.
        while (byteAt(fileBytes, position) == 0xFF && byteAt(fileBytes, position + 1) == 0xFF)
            ++position;
        if (byteAt(fileBytes, position) != 0xFF)
            throw std::runtime_error("marker expected");
        JpegSegment segment;
        segment.marker = byteAt(fileBytes, position + 1);
        // The length counts its own two bytes, so a DQT segment of length 67 has a 65-byte payload
        // and the next marker lies 69 bytes further on.
        const int length = bigEndian16(fileBytes, position + 2);
        segment.payload = fileBytes.substr(position + 4, static_cast<std::size_t>(length - 2));
        segments.push_back(segment);
        // Scanning stops at the first start-of-scan, and the entropy-coded data after it is never
        // read.
        if (segment.marker == 0xDA)
            return segments;
        position += 2 + static_cast<std::size_t>(length);
    }
}

std::vector<JpegSegment> markerSegments(const std::vector<JpegSegment>& segments)
{
    std::vector<JpegSegment> markers;
    for (const JpegSegment& segment : segments)
        if ((segment.marker >= 0xE0 && segment.marker <= 0xEF) || segment.marker == 0xFE)
            markers.push_back(segment);
    return markers;
}

std::vector<FrameComponent> frameComponents(const std::vector<JpegSegment>& segments)
{
    for (const JpegSegment& segment : segments) {
        if (segment.marker < 0xC0 || segment.marker > 0xC2)
            continue;
        const std::string& frame = segment.payload;
        // Frame payload layout: precision at 0, height at 1, width at 3, component count at 5,
        // then three bytes per component giving the id, the sampling with the horizontal factor in
        // the high nibble (0x21 is 2 x 1), and the table slot.
        std::vector<FrameComponent> components(static_cast<std::size_t>(byteAt(frame, 5)));
        for (std::size_t i = 0; i < components.size(); ++i) {
            const std::size_t at = 6 + 3 * i;
            components[i].id = byteAt(frame, at);
            components[i].horizontalSampling = byteAt(frame, at + 1) >> 4;
            components[i].verticalSampling = byteAt(frame, at + 1) & 0x0F;
            components[i].quantTable = byteAt(frame, at + 2);
        }
        return components;
    }
    throw std::runtime_error("no frame header");
}

std::array<std::vector<int>, 4> quantisationTables(const std::vector<JpegSegment>& segments)
{
    std::array<std::vector<int>, 4> tables;
    for (const JpegSegment& segment : segments) {
        if (segment.marker != 0xDB)
            continue;
        std::size_t at = 0;
        // One DQT segment may hold several tables, each a precision-and-slot byte followed by 64
        // steps: one byte each for precision 0 (65 bytes in all) or two big-endian bytes for
        // precision 1 (129 bytes).
        while (at < segment.payload.size()) {
            const int precision = byteAt(segment.payload, at) >> 4;
            const int slot = byteAt(segment.payload, at) & 0x0F;
            ++at;
            std::vector<int> values(64);
            for (int& value : values) {
                value = precision ? bigEndian16(segment.payload, at) : byteAt(segment.payload, at);
                at += precision ? 2 : 1;
            }
            // at throws for a slot above 3, and a later table for the same slot replaces an
            // earlier one.
            tables.at(static_cast<std::size_t>(slot)) = values;
        }
    }
    return tables;
}

bool isJfifSegment(const JpegSegment& segment)
{
    // A payload shorter than the identifier compares unequal, so it is not taken as JFIF.
    return segment.marker == 0xE0 && segment.payload.compare(0, 5, std::string("JFIF\0", 5)) == 0;
}

bool isExifSegment(const JpegSegment& segment)
{
    return segment.marker == 0xE1 && segment.payload.compare(0, 6, std::string("Exif\0\0", 6)) == 0;
}

JfifHeader jfifHeader(const std::vector<JpegSegment>& segments)
{
    JfifHeader header;
    for (const JpegSegment& segment : segments) {
        if (!isJfifSegment(segment))
            continue;
        header.present = true;
        // Version and density follow the five identifier bytes; the two densities are big-endian
        // at offsets 8 and 10.
        header.majorVersion = byteAt(segment.payload, 5);
        header.minorVersion = byteAt(segment.payload, 6);
        header.densityUnit = byteAt(segment.payload, 7);
        header.xDensity = bigEndian16(segment.payload, 8);
        header.yDensity = bigEndian16(segment.payload, 10);
        return header;
    }
    return header;
}

}  // namespace testsupport
