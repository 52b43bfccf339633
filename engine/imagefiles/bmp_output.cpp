/*
 * Writes a decoded RGB image as an uncompressed 24-bit BMP: both headers are filled in one zeroed
 * buffer and written first, then each row is reordered and written. The JFIF density is carried
 * over only when the input gives it in dots per centimetre.
 */
#include "imagefiles/bmp_output.h"

#include <cstdint>
#include <vector>

#include "imagefiles/jpeg_decoder_parts.h"

namespace {

// The 14-byte file header followed by the 40-byte info header; the pixel data starts right after
// them.
constexpr int kHeadersSize = 14 + 40;

void putLittleEndian(std::uint8_t* target, std::uint32_t value, int byteCount)
{
    for (int i = 0; i < byteCount; ++i)
        target[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

bool writeBmpOutput(const InputJpeg& input, const ImageRows& rgb, std::FILE* file)
{
    const jpeg_decompress_struct& decoder = input.parts().decoder;
    const std::size_t dataWidth = rgb.rowSize();
    // BMP rows are padded to a multiple of 4 bytes: a 5-pixel row of 15 bytes takes 16.
    const std::size_t rowSize = (dataWidth + 3) / 4 * 4;
    const std::uint32_t height = static_cast<std::uint32_t>(rgb.height());

    std::uint32_t pixelsPerMetreX = 0;
    std::uint32_t pixelsPerMetreY = 0;
    // Density unit 2 is dots per centimetre, so multiplying by 100 gives pixels per metre; any
    // other unit leaves both at 0.
    if (decoder.density_unit == 2) {
        pixelsPerMetreX = static_cast<std::uint32_t>(decoder.X_density) * 100;
        pixelsPerMetreY = static_cast<std::uint32_t>(decoder.Y_density) * 100;
    }

    std::uint8_t headers[kHeadersSize] = {};
    headers[0] = 'B';
    headers[1] = 'M';
    putLittleEndian(headers + 2, static_cast<std::uint32_t>(kHeadersSize + rowSize * height), 4);
    putLittleEndian(headers + 10, kHeadersSize, 4);
    putLittleEndian(headers + 14, 40, 4);
    putLittleEndian(headers + 18, static_cast<std::uint32_t>(rgb.width()), 4);
    putLittleEndian(headers + 22, height, 4);
    putLittleEndian(headers + 26, 1, 2);
    putLittleEndian(headers + 28, 24, 2);
    putLittleEndian(headers + 38, pixelsPerMetreX, 4);
    putLittleEndian(headers + 42, pixelsPerMetreY, 4);

    bool written = std::fwrite(headers, 1, sizeof headers, file) == sizeof headers;

    // One row at a time, converted into file order, from the bottom row of the picture up.
    std::vector<std::uint8_t> fileRow(rowSize, 0);
    // Stops at the first failed write. The padding bytes of fileRow stay zero, since only the data
    // bytes are overwritten.
    for (int y = rgb.height() - 1; y >= 0 && written; --y) {
        const std::uint8_t* source = rgb.row(y);
        for (std::size_t i = 0; i < dataWidth; i += 3) {
            fileRow[i] = source[i + 2];
            fileRow[i + 1] = source[i + 1];
            fileRow[i + 2] = source[i];
        }
        written = std::fwrite(fileRow.data(), 1, rowSize, file) == rowSize;
    }
    written = written && std::fflush(file) == 0 && !std::ferror(file);
    if (!written)
        std::fprintf(stderr, "Output file write error --- out of disk space?\n");
    return written;
}
