/*
 * Writes the repaired image as a JPEG through libjpeg, either at a chosen quality or with the
 * input decoder's own tables, sampling and colour space, and carries the input's saved markers
 * across. writeJpegOutput owns the encoder and its error trap, and encode arms the trap and runs
 * the steps in order: parameters, compression start, copied markers, then rows. When a RowArrival
 * is given, rows are passed on one MCU row at a time as they become ready. copyLosslessParameters,
 * startsWithExif and writeCopiedMarkers are the shared steps that other JPEG writers call too, and
 * each reads the decoder's header fields and marker list.
 */
#include "imagefiles/jpeg_output.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

#include "imagefiles/jpeg_decoder_parts.h"
#include "imagefiles/jpeg_encoder_parts.h"

// As in the decoder, the functions that call the library arm the trap first and hold no object
// with a destructor across the library calls.

namespace {

// libjpeg's global_state value of a compression object that has not started.
constexpr int kCompressionNotStarted = 100;

// True when the payload is at least `length` bytes long and begins with those bytes; for "JFIF"
// with length 5 the string's terminating zero is one of the bytes compared.
bool markerDataStartsWith(const jpeg_marker_struct& marker, const char* text, unsigned int length)
{
    return marker.data_length >= length && std::memcmp(marker.data, text, length) == 0;
}

}  // namespace

void copyLosslessParameters(const jpeg_decompress_struct& decoder, jpeg_compress_struct& encoder)
{
    // Every field below may only be set before jpeg_start_compress, so any other state ends
    // through the error manager, exactly like a library error.
    if (encoder.global_state != kCompressionNotStarted)
        ERREXIT1(&encoder, JERR_BAD_STATE, encoder.global_state);

    encoder.image_width = decoder.image_width;
    encoder.image_height = decoder.image_height;
    encoder.input_components = decoder.num_components;
    encoder.in_color_space = decoder.out_color_space;

    // jpeg_set_defaults reads in_color_space and resets tables and sampling, so the copies come
    // after it; jpeg_set_colorspace then makes the file's colour space the input's.
    jpeg_set_defaults(&encoder);
    jpeg_set_colorspace(&encoder, decoder.jpeg_color_space);
    encoder.data_precision = decoder.data_precision;
    encoder.CCIR601_sampling = decoder.CCIR601_sampling;

    for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
        const JQUANT_TBL* source = decoder.quant_tbl_ptrs[slot];
        if (source == nullptr)
            continue;
        JQUANT_TBL*& target = encoder.quant_tbl_ptrs[slot];
        if (target == nullptr)
            target = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&encoder));
        std::memcpy(target->quantval, source->quantval, sizeof target->quantval);
        // A zero step decodes (its coefficients read as 0) but the encoder divides by every step;
        // 1 keeps those coefficients, as the library itself does with the tables it is given.
        for (UINT16& step : target->quantval)
            if (step == 0)
                step = 1;
        // Marks the table as unsent, so that it is written into this output's own quantisation
        // header.
        target->sent_table = FALSE;
    }

    // Replaces the count that jpeg_set_colorspace chose with the input's count, which is then
    // checked against the library's limit.
    encoder.num_components = decoder.num_components;
    if (encoder.num_components < 1 || encoder.num_components > MAX_COMPONENTS)
        ERREXIT2(&encoder, JERR_COMPONENT_COUNT, encoder.num_components, MAX_COMPONENTS);
    for (int index = 0; index < encoder.num_components; ++index) {
        const jpeg_component_info& source = decoder.comp_info[index];
        jpeg_component_info& target = encoder.comp_info[index];
        target.component_id = source.component_id;
        target.h_samp_factor = source.h_samp_factor;
        target.v_samp_factor = source.v_samp_factor;
        target.quant_tbl_no = source.quant_tbl_no;
        // Every component needs a table that the decoder actually held in its slot; otherwise
        // encoding could not reproduce the input's quantisation.
        const int slot = target.quant_tbl_no;
        if (slot < 0 || slot >= NUM_QUANT_TBLS || decoder.quant_tbl_ptrs[slot] == nullptr)
            ERREXIT1(&encoder, JERR_NO_QUANT_TABLE, slot);
        // The table in force while the component was decoded must be the one left in its slot.
        if (source.quant_table != nullptr &&
            std::memcmp(source.quant_table->quantval, decoder.quant_tbl_ptrs[slot]->quantval,
                        sizeof source.quant_table->quantval) != 0)
            ERREXIT1(&encoder, JERR_MISMATCHED_QUANT_TABLE, slot);
    }

    if (decoder.saw_JFIF_marker) {
        // A JFIF version other than 1.x leaves the library's default version in place, while the
        // density is copied in every case.
        if (decoder.JFIF_major_version == 1) {
            encoder.JFIF_major_version = decoder.JFIF_major_version;
            encoder.JFIF_minor_version = decoder.JFIF_minor_version;
        }
        encoder.density_unit = decoder.density_unit;
        encoder.X_density = decoder.X_density;
        encoder.Y_density = decoder.Y_density;
    }
}

bool startsWithExif(const jpeg_decompress_struct& decoder)
{
    const jpeg_marker_struct* first = decoder.marker_list;
    static const char exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    return first != nullptr && first->marker == JPEG_APP0 + 1 && first->data_length > 5 &&
           std::memcmp(first->data, exifHeader, sizeof exifHeader) == 0;
}

void writeCopiedMarkers(const jpeg_decompress_struct& decoder, jpeg_compress_struct& encoder)
{
    for (const jpeg_marker_struct* marker = decoder.marker_list; marker != nullptr; marker = marker->next) {
        // The library has written its own JFIF or Adobe header; a second copy would confuse readers.
        if (encoder.write_JFIF_header && marker->marker == JPEG_APP0 && markerDataStartsWith(*marker, "JFIF", 5))
            continue;
        if (encoder.write_Adobe_marker && marker->marker == JPEG_APP0 + 14 && markerDataStartsWith(*marker, "Adobe", 5))
            continue;
        jpeg_write_marker(&encoder, marker->marker, marker->data, marker->data_length);
    }
}

namespace {

// Returns false after a library error, whose message the trap has already printed, or when waitFor
// reports false. The encoder is left for the caller to destroy in both cases.
bool encode(JpegDecoderParts& input, jpeg_compress_struct& encoder, JpegErrorTrap& trap, std::uint8_t** rows,
            int quality, std::FILE* file, RowArrival* rowsReady)
{
    if (setjmp(trap.jump))
        return false;
    const jpeg_decompress_struct& decoder = input.decoder;
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = decoder.image_width;
    encoder.image_height = decoder.image_height;
    encoder.input_components = decoder.output_components;
    encoder.in_color_space = decoder.out_color_space;
    jpeg_set_defaults(&encoder);

    // A quality of zero or below selects the "virtually lossless" parameters; a positive quality
    // uses the library's scaled standard tables, forced to baseline.
    if (quality > 0)
        jpeg_set_quality(&encoder, quality, TRUE);
    else
        copyLosslessParameters(decoder, encoder);
    // Exif must stay the first marker, so the library is told to write no JFIF header in front of
    // it.
    if (startsWithExif(decoder))
        encoder.write_JFIF_header = FALSE;
    encoder.dct_method = JDCT_ISLOW;

    jpeg_start_compress(&encoder, TRUE);
    // Markers can only be written between jpeg_start_compress and the first scanline, which is why
    // this call sits exactly here.
    writeCopiedMarkers(decoder, encoder);
    while (encoder.next_scanline < encoder.image_height) {
        JDIMENSION end = encoder.image_height;
        if (rowsReady != nullptr) {
            // An MCU row at a time, each once it is ready.
            end = std::min(end, encoder.next_scanline + DCTSIZE * static_cast<JDIMENSION>(encoder.max_v_samp_factor));
            // For example, with max_v_samp_factor 2 and a height of 100, the batches end at 16, 32
            // and so on, and the last one covers rows 96 to 100.
            if (!rowsReady->waitFor(static_cast<int>(end)))
                return false;
        }
        // The loop goes on until next_scanline reaches the height, because the library may accept
        // fewer rows than it is offered.
        jpeg_write_scanlines(&encoder, rows + encoder.next_scanline, end - encoder.next_scanline);
    }
    jpeg_finish_compress(&encoder);
    return true;
}

}  // namespace

// No trap is armed in this frame, so jpeg_destroy_compress runs after encode whether it returned
// normally or through the trap. The const_cast exists only because the library's scanline writer
// takes non-const row pointers.
bool writeJpegOutput(InputJpeg& input, const ImageRows& work, int quality, std::FILE* file, RowArrival* rowsReady)
{
    jpeg_compress_struct encoder{};
    JpegErrorTrap trap{};
    encoder.err = installJpegErrorTrap(trap);
    bool written =
        encode(input.parts(), encoder, trap, const_cast<ImageRows&>(work).rowPointers(), quality, file, rowsReady);
    jpeg_destroy_compress(&encoder);
    return written;
}
