/*
 * Reads a JPEG's quantised DCT coefficients through libjpeg's coefficient interface, without any
 * inverse DCT, and copies each component's real blocks into a flat vector of 64 values per block.
 * differingBlocks then compares two such reads block by block. mcuOf uses the sampling factors
 * stored by the read to map a differing block to the MCU that holds it, so a test can check which
 * MCUs a rewrite changed.
 */
#include "support/jpeg_coefficients.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace testsupport {

int JpegCoefficients::mcuWidth() const
{
    // Starting at 1 gives 8 for a file with no components; with 4:2:0 sampling, luma's factor of 2
    // gives 16 pixels.
    int widest = 1;
    for (const JpegComponentCoefficients& component : components)
        widest = std::max(widest, component.horizontalSampling);
    return 8 * widest;
}

int JpegCoefficients::mcuHeight() const
{
    int tallest = 1;
    for (const JpegComponentCoefficients& component : components)
        tallest = std::max(tallest, component.verticalSampling);
    return 8 * tallest;
}

JpegCoefficients readJpegCoefficients(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        // libjpeg's default error manager also ends the process on a decode error, so no failure
        // ever comes back to the caller.
        std::exit(2);
    }
    jpeg_decompress_struct decoder;
    jpeg_error_mgr errors;
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
    jpeg_read_header(&decoder, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&decoder);

    JpegCoefficients coefficients;
    coefficients.width = static_cast<int>(decoder.image_width);
    coefficients.height = static_cast<int>(decoder.image_height);
    for (int index = 0; index < decoder.num_components; ++index) {
        const jpeg_component_info& info = decoder.comp_info[index];
        JpegComponentCoefficients component;
        component.widthInBlocks = static_cast<int>(info.width_in_blocks);
        component.heightInBlocks = static_cast<int>(info.height_in_blocks);
        component.horizontalSampling = info.h_samp_factor;
        component.verticalSampling = info.v_samp_factor;
        component.values.resize(static_cast<std::size_t>(component.widthInBlocks) * component.heightInBlocks * 64);
        for (int y = 0; y < component.heightInBlocks; ++y) {
            // One block row is fetched at a time, and only widthInBlocks blocks of it are copied,
            // so any padding blocks the library keeps to complete the last MCU are left out.
            JBLOCKARRAY row = (*decoder.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&decoder),
                                                                 arrays[index], static_cast<JDIMENSION>(y), 1, FALSE);
            std::memcpy(component.values.data() + static_cast<std::size_t>(y) * component.widthInBlocks * 64, row[0],
                        static_cast<std::size_t>(component.widthInBlocks) * sizeof(JBLOCK));
        }
        coefficients.components.push_back(std::move(component));
    }
    // Every row must be copied before this point, because finishing and destroying the decoder
    // release the library's coefficient arrays.
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    std::fclose(file);
    return coefficients;
}

std::vector<BlockPosition> differingBlocks(const JpegCoefficients& a, const JpegCoefficients& b)
{
    std::vector<BlockPosition> differing;
    // Walks as many components as the longer list has; a component in only one list is paired with
    // itself, but sameGrid is false, so all its blocks count as differing.
    for (std::size_t index = 0; index < std::max(a.components.size(), b.components.size()); ++index) {
        const bool inBoth = index < a.components.size() && index < b.components.size();
        const JpegComponentCoefficients& first =
            index < a.components.size() ? a.components[index] : b.components[index];
        const JpegComponentCoefficients& second = inBoth ? b.components[index] : first;
        // When both files have the component but with different block counts, every block of a's
        // component counts as differing, whatever b holds.
        const bool sameGrid =
            inBoth && first.widthInBlocks == second.widthInBlocks && first.heightInBlocks == second.heightInBlocks;
        for (int y = 0; y < first.heightInBlocks; ++y)
            for (int x = 0; x < first.widthInBlocks; ++x)
                if (!sameGrid || std::memcmp(first.block(x, y), second.block(x, y), 64 * sizeof(std::int16_t)) != 0)
                    differing.push_back({static_cast<int>(index), x, y});
    }
    return differing;
}

McuPosition mcuOf(const JpegCoefficients& coefficients, const BlockPosition& block)
{
    const JpegComponentCoefficients& component = coefficients.components[static_cast<std::size_t>(block.component)];
    // A luma block at (5, 3) with 2 x 2 sampling lies in MCU (2, 1); a chroma block with factor 1
    // has the same coordinates as its MCU.
    return {block.x / component.horizontalSampling, block.y / component.verticalSampling};
}

}  // namespace testsupport
