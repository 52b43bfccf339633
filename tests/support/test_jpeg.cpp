#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

#include "support/test_support.h"

namespace testsupport {

namespace {

void writeJpeg(const std::filesystem::path& path, const ImageRows& rgb, int quality, bool exact)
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
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    if (exact) {
        // Quantisation steps of 1 and no colour transform: the integer DCT then round-trips 8-bit samples.
        jpeg_set_colorspace(&encoder, JCS_RGB);
        jpeg_set_quality(&encoder, 100, TRUE);
    } else {
        jpeg_set_quality(&encoder, quality, TRUE);
    }
    for (int c = 0; c < encoder.num_components; ++c) {
        encoder.comp_info[c].h_samp_factor = 1;
        encoder.comp_info[c].v_samp_factor = 1;
    }
    encoder.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.row(static_cast<int>(encoder.next_scanline)));
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::fclose(file);
}

}  // namespace

void writeTestJpeg(const std::filesystem::path& path, const ImageRows& rgb, int quality)
{
    writeJpeg(path, rgb, quality, false);
}

void writeRgbTestJpeg(const std::filesystem::path& path, const ImageRows& rgb)
{
    writeJpeg(path, rgb, 100, true);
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
    decoder.out_color_space = JCS_RGB;
    decoder.dct_method = JDCT_ISLOW;
    decoder.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&decoder);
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
