// Counts the 8x8 blocks whose quantised DCT coefficients differ between a JPEG and a copy of it.
//
//   count_changed_blocks ORIGINAL COPY
//       prints "CHANGED TOTAL MCU_WIDTHxMCU_HEIGHT": the blocks (all components) whose coefficients
//       differ, all blocks of the original, and its MCU size in pixels

#include <cstdio>

#include "support/jpeg_coefficients.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: count_changed_blocks ORIGINAL COPY\n");
        return 2;
    }
    const testsupport::JpegCoefficients original = testsupport::readJpegCoefficients(argv[1]);
    const testsupport::JpegCoefficients copy = testsupport::readJpegCoefficients(argv[2]);
    std::size_t total = 0;
    for (const testsupport::JpegComponentCoefficients& component : original.components)
        total += static_cast<std::size_t>(component.widthInBlocks) * component.heightInBlocks;
    std::printf("%zu %zu %dx%d\n", testsupport::differingBlocks(original, copy).size(), total, original.mcuWidth(),
                original.mcuHeight());
    return 0;
}
