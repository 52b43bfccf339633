#include "imagefiles/jpeg_input.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "common/engine_exit.h"
#include "common/messages.h"
#include "imagefiles/image_memory.h"
#include "imagefiles/jpeg_decoder_parts.h"

// Every function here that calls the library arms the trap with setjmp first and keeps no object
// with a destructor alive between that point and the library calls, since longjmp skips destructors.

namespace {

extern "C" void printMessageAndJump(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jump, 1);
}

constexpr unsigned int kKeepWholeMarker = 0xFFFF;

// Opens a JPEG for reading; nothing for a folder, which some systems open and then read as empty.
std::FILE* openJpegFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::error_code error;
    if (file != nullptr && std::filesystem::is_directory(path, error)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

void setupMarkerCopy(jpeg_decompress_struct& decoder, int copyMarkers)
{
    if (copyMarkers == 0)
        return;
    jpeg_save_markers(&decoder, JPEG_COM, kKeepWholeMarker);
    if (copyMarkers == 2)
        for (int marker = JPEG_APP0; marker <= JPEG_APP0 + 15; ++marker)
            jpeg_save_markers(&decoder, marker, kKeepWholeMarker);
}

// Reads one scanline per call straight into the final rows.
int readRows(jpeg_decompress_struct& decoder, std::uint8_t** rows, const RowsRead& rowsRead = {})
{
    int count = 0;
    JDIMENSION delivered = 1;
    while (decoder.output_scanline < decoder.output_height && delivered > 0) {
        JSAMPROW row = rows[decoder.output_scanline];
        delivered = jpeg_read_scanlines(&decoder, &row, 1);
        count += static_cast<int>(delivered);
        if (delivered > 0 && rowsRead)
            rowsRead(static_cast<int>(decoder.output_scanline));
    }
    return count;
}

bool createDecoder(JpegDecoderParts& parts)
{
    if (setjmp(parts.trap.jump))
        return false;
    parts.decoder.err = installJpegErrorTrap(parts.trap);
    jpeg_create_decompress(&parts.decoder);
    parts.created = true;
    jpeg_stdio_src(&parts.decoder, parts.file);
    return true;
}

void releaseDecoder(JpegDecoderParts& parts)
{
    if (parts.created) {
        jpeg_destroy_decompress(&parts.decoder);
        parts.created = false;
    }
    if (parts.file != nullptr) {
        std::fclose(parts.file);
        parts.file = nullptr;
    }
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// The DCT coefficients of the whole image, as the library holds them.
std::uint64_t coefficientBytes(jpeg_decompress_struct& decoder)
{
    std::uint64_t bytes = 0;
    for (int index = 0; index < decoder.num_components; ++index) {
        const jpeg_component_info& component = decoder.comp_info[index];
        bytes += roundUp(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
                 roundUp(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) *
                 sizeof(JBLOCK);
    }
    return bytes;
}

// What the decoder allocates for itself: a few rows of work space, and, for a file in several
// scans (progressive, or components in separate scans) or when asked to keep them, the DCT
// coefficients of the whole image.
std::uint64_t decoderBufferBytes(jpeg_decompress_struct& decoder)
{
    constexpr std::uint64_t kWorkRows = 32;
    std::uint64_t bytes = kWorkRows * decoder.output_width * static_cast<std::uint64_t>(decoder.num_components);
    if (jpeg_has_multiple_scans(&decoder) || decoder.buffered_image)
        bytes += coefficientBytes(decoder);
    return bytes;
}

// Starts decompression unless the decoder's buffers and `imagesHeld` whole images (ImageRows of
// the output size) would not fit in the available memory; then `shortage` says so and nothing
// large has been allocated. Called with the trap armed, after the decoding parameters are set.
void startDecompressingIfItFits(jpeg_decompress_struct& decoder, int imagesHeld, std::string& shortage)
{
    jpeg_calc_output_dimensions(&decoder);
    const std::uint64_t imageBytes =
        std::uint64_t{decoder.output_width} * 3 * decoder.output_height + decoder.output_height * sizeof(void*);
    shortage = memoryShortage(decoderBufferBytes(decoder) + static_cast<std::uint64_t>(imagesHeld) * imageBytes,
                              decoder.image_width, decoder.image_height);
    if (shortage.empty())
        jpeg_start_decompress(&decoder);
}

bool startSecondImage(JpegDecoderParts& parts, bool fancyUpsampling, std::string& shortage)
{
    if (setjmp(parts.trap.jump))
        return false;
    jpeg_read_header(&parts.decoder, TRUE);
    parts.decoder.do_fancy_upsampling = fancyUpsampling ? TRUE : FALSE;
    parts.decoder.dct_method = JDCT_ISLOW;
    startDecompressingIfItFits(parts.decoder, 1, shortage);
    return true;
}

int readAllRowsTrapped(JpegDecoderParts& parts, std::uint8_t** rows, const RowsRead& rowsRead = {})
{
    if (setjmp(parts.trap.jump))
        return -1;
    jpeg_decompress_struct& decoder = parts.decoder;
    if (!decoder.buffered_image)
        return readRows(decoder, rows, rowsRead);
    // The whole file first, so that the one output pass shows the image complete.
    int status = JPEG_SUSPENDED;
    do
        status = jpeg_consume_input(&decoder);
    while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED);
    jpeg_start_output(&decoder, decoder.input_scan_number);
    const int count = readRows(decoder, rows, rowsRead);
    jpeg_finish_output(&decoder);
    return count;
}

// Another output pass over the coefficients the decoder holds.
int rereadAllRowsTrapped(JpegDecoderParts& parts, std::uint8_t** rows)
{
    if (setjmp(parts.trap.jump))
        return -1;
    jpeg_decompress_struct& decoder = parts.decoder;
    jpeg_start_output(&decoder, decoder.input_scan_number);
    const int count = readRows(decoder, rows);
    jpeg_finish_output(&decoder);
    return count;
}

ImageInfo infoOf(const jpeg_decompress_struct& decoder)
{
    ImageInfo info;
    info.width = static_cast<int>(decoder.image_width);
    info.height = static_cast<int>(decoder.image_height);
    info.fileColorSpace = decoder.jpeg_color_space;
    info.outputColorSpace = decoder.out_color_space;
    info.codingUnit = {DCTSIZE * decoder.max_h_samp_factor, DCTSIZE * decoder.max_v_samp_factor};
    if (decoder.jpeg_color_space == JCS_YCbCr && decoder.num_components == 3) {
        const jpeg_component_info& cb = decoder.comp_info[1];
        const jpeg_component_info& cr = decoder.comp_info[2];
        if (cb.h_samp_factor == cr.h_samp_factor && cb.v_samp_factor == cr.v_samp_factor &&
            decoder.max_h_samp_factor % cb.h_samp_factor == 0 && decoder.max_v_samp_factor % cb.v_samp_factor == 0)
            info.chromaCell = {decoder.max_h_samp_factor / cb.h_samp_factor,
                               decoder.max_v_samp_factor / cb.v_samp_factor};
    }
    return info;
}

// libjpeg has printed its message by now; the trap has landed, so no library frame is left to
// unwind through.
[[noreturn]] void endWithDecodingError()
{
    throw EngineExit(-1);
}

}  // namespace

jpeg_error_mgr* installJpegErrorTrap(JpegErrorTrap& trap)
{
    jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
    manager->error_exit = printMessageAndJump;
    return manager;
}

InputJpeg::InputJpeg() : parts_(std::make_unique<JpegDecoderParts>()) {}

InputJpeg::~InputJpeg()
{
    releaseDecoder(*parts_);
}

bool InputJpeg::open(const std::string& path)
{
    parts_->file = openJpegFile(path);
    return parts_->file != nullptr;
}

bool InputJpeg::start(const InputDecodeSettings& settings)
{
    if (!createDecoder(*parts_))
        return false;
    jpeg_decompress_struct& decoder = parts_->decoder;
    std::string shortage;  // made before the trap is armed, so that a jump skips no destructor
    if (setjmp(parts_->trap.jump))
        return false;
    setupMarkerCopy(decoder, settings.copyMarkers);
    jpeg_read_header(&decoder, TRUE);
    keptColorSpace_ =
        settings.keepColorSpace && (decoder.jpeg_color_space == JCS_RGB || decoder.jpeg_color_space == JCS_YCbCr);
    decoder.out_color_space = keptColorSpace_ ? decoder.jpeg_color_space : JCS_RGB;
    decoder.do_fancy_upsampling = settings.fancyUpsampling ? TRUE : FALSE;
    decoder.dct_method = JDCT_ISLOW;
    decoder.buffered_image = settings.keepCoefficients ? TRUE : FALSE;
    startDecompressingIfItFits(decoder, settings.imagesHeld, shortage);
    if (!shortage.empty())
        fatalError(shortage.c_str());
    return true;
}

ImageInfo InputJpeg::info() const
{
    return infoOf(parts_->decoder);
}

bool InputJpeg::keptColorSpace() const
{
    return keptColorSpace_;
}

int InputJpeg::readAllRows(ImageRows& rows, const RowsRead& rowsRead)
{
    return readAllRowsTrapped(*parts_, rows.rowPointers(), rowsRead);
}

int InputJpeg::readAllRowsAgain(ImageRows& rows)
{
    return rereadAllRowsTrapped(*parts_, rows.rowPointers());
}

bool InputJpeg::finish()
{
    if (setjmp(parts_->trap.jump))
        return false;
    jpeg_finish_decompress(&parts_->decoder);
    return true;
}

ImageInfo readSecondImage(const std::string& path, bool fancyUpsampling, ImageRows& rows,
                          const SecondImageReading& reading)
{
    JpegDecoderParts parts;
    // The traps are armed in the functions called below, so this frame may own the release.
    struct ReleaseAtEnd {
        JpegDecoderParts& parts;
        ~ReleaseAtEnd() { releaseDecoder(parts); }
    } releaseAtEnd{parts};
    parts.file = openJpegFile(path);
    if (parts.file == nullptr) {
        std::fprintf(stderr, "Error - can't open input file %s\n", path.c_str());
        throw EngineExit(1);
    }
    std::string shortage;
    if (!createDecoder(parts) || !startSecondImage(parts, fancyUpsampling, shortage))
        endWithDecodingError();
    if (!shortage.empty())
        fatalError(shortage.c_str());

    const ImageInfo info = infoOf(parts.decoder);
    if (parts.decoder.out_color_space != JCS_RGB || parts.decoder.output_components != 3)
        fatalError("Cannot process this file without converting colorspace.\n");
    const auto width = static_cast<int>(parts.decoder.output_width);
    const auto height = static_cast<int>(parts.decoder.output_height);
    if (rows.width() != width || rows.height() != height) {
        rows = ImageRows();  // the old image goes before the new one is had
        rows = allocateImageRows(width, height);
    }
    if (reading.sized)
        reading.sized(rows, info);
    int rowsRead = readAllRowsTrapped(parts, rows.rowPointers(), reading.rowsRead);
    if (rowsRead < 0)
        endWithDecodingError();
    if (rowsRead < rows.height())
        fatalError("Problem reading file");
    return info;
}

SecondImage loadSecondImage(const std::string& path, bool fancyUpsampling)
{
    SecondImage image;
    image.info = readSecondImage(path, fancyUpsampling, image.rows);
    return image;
}
