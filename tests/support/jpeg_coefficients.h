#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

// The quantised DCT coefficients of a JPEG file's real blocks (without the padding blocks of the
// last MCUs), component by component.
struct JpegComponentCoefficients {
    int widthInBlocks = 0;
    int heightInBlocks = 0;
    int horizontalSampling = 0;
    int verticalSampling = 0;
    std::vector<std::int16_t> values;  // 64 per block, the blocks row by row

    const std::int16_t* block(int x, int y) const
    {
        return values.data() + (static_cast<std::size_t>(y) * widthInBlocks + x) * 64;
    }
};

struct JpegCoefficients {
    int width = 0;
    int height = 0;
    std::vector<JpegComponentCoefficients> components;

    // The pixel area of one MCU of an interleaved scan.
    int mcuWidth() const;
    int mcuHeight() const;
};

// Reads the file's coefficients with libjpeg; a file the library cannot read ends the process.
JpegCoefficients readJpegCoefficients(const std::filesystem::path& path);

struct BlockPosition {
    int component = 0;
    int x = 0;
    int y = 0;
    bool operator==(const BlockPosition&) const = default;
};

// The blocks whose coefficients differ; both must have the same size and sampling (else every
// block of the larger counts as differing).
std::vector<BlockPosition> differingBlocks(const JpegCoefficients& a, const JpegCoefficients& b);

// The MCU (column, row) that holds a block.
struct McuPosition {
    int x = 0;
    int y = 0;
};
McuPosition mcuOf(const JpegCoefficients& coefficients, const BlockPosition& block);

}  // namespace testsupport
