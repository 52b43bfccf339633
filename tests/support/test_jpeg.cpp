/*
 * Writes RGB rows as a JPEG with libjpeg; the options choose grayscale input, an RGB-coded file at
 * quality 100, a luma component sampled 2 x 2 against 1 for each other component, and the JFIF
 * density. decodeTestJpeg reads any JPEG back as RGB rows of three samples per pixel. Both
 * directions use the integer slow DCT, and libjpeg errors go to the library's default handler,
 * which ends the process; only a failed fopen throws.
 */
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

#include "support/test_support.h"

namespace testsupport {

void writeTestJpeg(const std::filesystem::path& path, const ImageRows& rgb, const TestJpegOptions& options)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot create " + path.string());

    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = static_cast<JDIMENSION>(rgb.width());
    encoder.image_height = static_cast<JDIMENSION>(rgb.height());
    encoder.input_components = options.grayscale ? 1 : 3;
    encoder.in_color_space = options.grayscale ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&encoder);
    if (options.rgbColorSpace)
        jpeg_set_colorspace(&encoder, JCS_RGB);
    // Quality 100 makes every quantisation step 1.
    jpeg_set_quality(&encoder, options.rgbColorSpace ? 100 : options.quality, TRUE);
    for (int c = 0; c < encoder.num_components; ++c) {
        // A luma factor of 2 with the others at 1 gives 4:2:0 chroma; without subsampling, every
        // component is 1 x 1.
        encoder.comp_info[c].h_samp_factor = options.subsampledChroma && c == 0 ? 2 : 1;
        encoder.comp_info[c].v_samp_factor = options.subsampledChroma && c == 0 ? 2 : 1;
    }
    encoder.density_unit = static_cast<UINT8>(options.densityUnit);
    encoder.X_density = static_cast<UINT16>(options.xDensity);
    encoder.Y_density = static_cast<UINT16>(options.yDensity);
    encoder.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&encoder, TRUE);
    std::vector<JSAMPLE> grayRow(static_cast<std::size_t>(rgb.width()));
    while (encoder.next_scanline < encoder.image_height) {
        const std::uint8_t* source = rgb.row(static_cast<int>(encoder.next_scanline));
        // The library's row type is not const, but the samples are only read.
        JSAMPROW row = const_cast<JSAMPROW>(source);
        if (options.grayscale) {
            for (int x = 0; x < rgb.width(); ++x)
                grayRow[static_cast<std::size_t>(x)] = source[3 * x];
            row = grayRow.data();
        }
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::fclose(file);
}

void writeRgbTestJpeg(const std::filesystem::path& path, const ImageRows& rgb)
{
    TestJpegOptions options;
    options.rgbColorSpace = true;
    writeTestJpeg(path, rgb, options);
}

ImageRows decodeTestJpeg(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot open " + path.string());
    jpeg_decompress_struct decoder;
    jpeg_error_mgr errors;
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
    jpeg_read_header(&decoder, TRUE);
    // Asking for RGB output makes grayscale files decode to three equal samples as well, matching
    // the three samples per pixel of ImageRows.
    decoder.out_color_space = JCS_RGB;
    decoder.dct_method = JDCT_ISLOW;
    decoder.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&decoder);
    // The output dimensions are known only after jpeg_start_decompress.
    ImageRows image(static_cast<int>(decoder.output_width), static_cast<int>(decoder.output_height));
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = image.row(static_cast<int>(decoder.output_scanline));
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    std::fclose(file);
    return image;
}

}  // namespace testsupport
