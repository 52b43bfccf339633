#include "imagefiles/jpeg_block_exact_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>

#include "imagefiles/jpeg_decoder_parts.h"
#include "imagefiles/jpeg_encoder_parts.h"

// The blocks to encode anew are found by comparing the repaired image with the decoded one. Their
// pixel areas, whole MCUs, are packed side by side into a small patch image, which the library
// encodes with the input's parameters and decodes back to coefficients; those replace the input's
// coefficients of the changed blocks, and the result is written with the coefficient API.
// A patch gives every block exactly the coefficients of a whole-image encode: with smoothing off
// the library's downsampling and DCT see only the pixels of one MCU, and an MCU at the right or
// bottom edge is padded here as the library pads it, by repeating the last column and row.
//
// As in the other JPEG code, the functions that call the library arm a trap first and hold no
// object with a destructor across the library calls.

namespace {

// The pixel area of one MCU of an interleaved scan (one block of a single-component image).
struct TileGrid {
    int width = 0;
    int height = 0;
    int across = 0;
    int down = 0;
};

// Where one component's blocks lie. A block covers pixelsAcross x pixelsDown pixels of the image:
// 8 x 8 at full resolution, more for a subsampled component.
struct ComponentGrid {
    int widthInBlocks = 0;   // the real blocks, without the padding blocks of the last MCUs
    int heightInBlocks = 0;
    int blocksAcrossTile = 0;  // the sampling factors
    int blocksDownTile = 0;
    int pixelsAcross = 0;
    int pixelsDown = 0;
};

struct BlockLayout {
    int imageWidth = 0;
    int imageHeight = 0;
    TileGrid tiles;
    std::vector<ComponentGrid> components;
};

// One flag per block of each component, row by row: 1 when the block holds a changed pixel.
using ChangedBlocks = std::vector<std::vector<std::uint8_t>>;

struct TilePosition {
    int x = 0;
    int y = 0;
};

BlockLayout layoutOf(const jpeg_decompress_struct& decoder)
{
    BlockLayout layout;
    layout.imageWidth = static_cast<int>(decoder.image_width);
    layout.imageHeight = static_cast<int>(decoder.image_height);
    layout.tiles.width = DCTSIZE * decoder.max_h_samp_factor;
    layout.tiles.height = DCTSIZE * decoder.max_v_samp_factor;
    layout.tiles.across = (layout.imageWidth + layout.tiles.width - 1) / layout.tiles.width;
    layout.tiles.down = (layout.imageHeight + layout.tiles.height - 1) / layout.tiles.height;
    for (int index = 0; index < decoder.num_components; ++index) {
        const jpeg_component_info& component = decoder.comp_info[index];
        ComponentGrid grid;
        grid.widthInBlocks = static_cast<int>(component.width_in_blocks);
        grid.heightInBlocks = static_cast<int>(component.height_in_blocks);
        grid.blocksAcrossTile = component.h_samp_factor;
        grid.blocksDownTile = component.v_samp_factor;
        // The decoder accepts only whole ratios between the sampling factors.
        grid.pixelsAcross = DCTSIZE * (decoder.max_h_samp_factor / component.h_samp_factor);
        grid.pixelsDown = DCTSIZE * (decoder.max_v_samp_factor / component.v_samp_factor);
        layout.components.push_back(grid);
    }
    return layout;
}

bool sameLayout(const BlockLayout& a, const BlockLayout& b)
{
    if (a.imageWidth != b.imageWidth || a.imageHeight != b.imageHeight || a.components.size() != b.components.size())
        return false;
    for (std::size_t index = 0; index < a.components.size(); ++index) {
        const ComponentGrid& x = a.components[index];
        const ComponentGrid& y = b.components[index];
        if (x.widthInBlocks != y.widthInBlocks || x.heightInBlocks != y.heightInBlocks ||
            x.blocksAcrossTile != y.blocksAcrossTile || x.blocksDownTile != y.blocksDownTile)
            return false;
    }
    return true;
}

// Compares the images in spans of 8 pixels: a span lies within one block of every component.
ChangedBlocks findChangedBlocks(const BlockLayout& layout, const ImageRows& decoded, const ImageRows& work)
{
    ChangedBlocks changed;
    for (const ComponentGrid& grid : layout.components)
        changed.emplace_back(static_cast<std::size_t>(grid.widthInBlocks) * grid.heightInBlocks, 0);
    for (int y = 0; y < layout.imageHeight; ++y) {
        const std::uint8_t* before = decoded.row(y);
        const std::uint8_t* after = work.row(y);
        if (std::memcmp(before, after, decoded.rowSize()) == 0)
            continue;
        for (int x = 0; x < layout.imageWidth; x += DCTSIZE) {
            const std::size_t spanBytes = 3 * static_cast<std::size_t>(std::min(DCTSIZE, layout.imageWidth - x));
            if (std::memcmp(before + 3 * x, after + 3 * x, spanBytes) == 0)
                continue;
            for (std::size_t index = 0; index < layout.components.size(); ++index) {
                const ComponentGrid& grid = layout.components[index];
                const int blockRow = y / grid.pixelsDown;
                const int blockColumn = x / grid.pixelsAcross;
                changed[index][static_cast<std::size_t>(blockRow) * grid.widthInBlocks + blockColumn] = 1;
            }
        }
    }
    return changed;
}

BlockExactSaveCounts countBlocks(const ChangedBlocks& changed)
{
    BlockExactSaveCounts counts;
    for (const std::vector<std::uint8_t>& flags : changed) {
        counts.blocks += static_cast<std::int64_t>(flags.size());
        counts.reencodedBlocks += std::count(flags.begin(), flags.end(), std::uint8_t{1});
    }
    return counts;
}

// The tiles that hold a changed block, from the top left, row by row.
std::vector<TilePosition> tilesToEncode(const BlockLayout& layout, const ChangedBlocks& changed)
{
    std::vector<std::uint8_t> marked(static_cast<std::size_t>(layout.tiles.across) * layout.tiles.down, 0);
    for (std::size_t index = 0; index < layout.components.size(); ++index) {
        const ComponentGrid& grid = layout.components[index];
        for (int row = 0; row < grid.heightInBlocks; ++row)
            for (int column = 0; column < grid.widthInBlocks; ++column)
                if (changed[index][static_cast<std::size_t>(row) * grid.widthInBlocks + column] != 0)
                    marked[static_cast<std::size_t>(row / grid.blocksDownTile) * layout.tiles.across +
                           column / grid.blocksAcrossTile] = 1;
    }
    std::vector<TilePosition> tiles;
    for (int y = 0; y < layout.tiles.down; ++y)
        for (int x = 0; x < layout.tiles.across; ++x)
            if (marked[static_cast<std::size_t>(y) * layout.tiles.across + x] != 0)
                tiles.push_back({x, y});
    return tiles;
}

// Copies the pixels of one tile into the patch at (patchX, patchY), repeating the image's last
// column and row where the tile reaches past the image.
void copyTile(const BlockLayout& layout, const ImageRows& work, TilePosition tile, ImageRows& patch, int patchX,
              int patchY)
{
    const int left = tile.x * layout.tiles.width;
    const int top = tile.y * layout.tiles.height;
    const int inside = std::min(layout.tiles.width, layout.imageWidth - left);
    for (int row = 0; row < layout.tiles.height; ++row) {
        const std::uint8_t* source = work.row(std::min(top + row, layout.imageHeight - 1));
        std::uint8_t* target = patch.pixel(patchX, patchY + row);
        std::memcpy(target, source + 3 * left, 3 * static_cast<std::size_t>(inside));
        for (int column = inside; column < layout.tiles.width; ++column)
            std::memcpy(target + 3 * column, source + 3 * (layout.imageWidth - 1), 3);
    }
}

// A destination that collects the encoded patch in memory the caller owns (plain C memory, so that
// a library error that jumps out of the encoder leaves nothing behind but what the owner frees).
struct PatchDestination {
    jpeg_destination_mgr manager{};  // first, so that the library's pointer is this object's
    JOCTET* bytes = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;

    PatchDestination() = default;
    PatchDestination(const PatchDestination&) = delete;
    PatchDestination& operator=(const PatchDestination&) = delete;
    ~PatchDestination() { std::free(bytes); }
};

constexpr std::size_t kFirstPatchCapacity = 1 << 16;

PatchDestination& patchDestinationOf(j_compress_ptr encoder)
{
    return *reinterpret_cast<PatchDestination*>(encoder->dest);
}

extern "C" void startPatchBytes(j_compress_ptr encoder)
{
    PatchDestination& destination = patchDestinationOf(encoder);
    if (destination.bytes == nullptr) {
        destination.bytes = static_cast<JOCTET*>(std::malloc(kFirstPatchCapacity));
        if (destination.bytes == nullptr)
            ERREXIT1(encoder, JERR_OUT_OF_MEMORY, 0);
        destination.capacity = kFirstPatchCapacity;
    }
    destination.manager.next_output_byte = destination.bytes;
    destination.manager.free_in_buffer = destination.capacity;
}

// Called when the whole buffer is full: doubles it.
extern "C" boolean growPatchBytes(j_compress_ptr encoder)
{
    PatchDestination& destination = patchDestinationOf(encoder);
    const std::size_t grownCapacity = destination.capacity * 2;
    auto* grown = static_cast<JOCTET*>(std::realloc(destination.bytes, grownCapacity));
    if (grown == nullptr)
        ERREXIT1(encoder, JERR_OUT_OF_MEMORY, 0);
    destination.bytes = grown;
    destination.manager.next_output_byte = grown + destination.capacity;
    destination.manager.free_in_buffer = grownCapacity - destination.capacity;
    destination.capacity = grownCapacity;
    return TRUE;
}

extern "C" void endPatchBytes(j_compress_ptr encoder)
{
    PatchDestination& destination = patchDestinationOf(encoder);
    destination.size = destination.capacity - destination.manager.free_in_buffer;
}

extern "C" void ignoreMessage(j_common_ptr, int) {}

// Owns a decompression object made in a trapped step.
struct DecoderObject {
    jpeg_decompress_struct decoder{};
    JpegErrorTrap trap{};

    DecoderObject() { decoder.err = installJpegErrorTrap(trap); }
    DecoderObject(const DecoderObject&) = delete;
    DecoderObject& operator=(const DecoderObject&) = delete;
    ~DecoderObject() { jpeg_destroy_decompress(&decoder); }
};

struct EncoderObject {
    jpeg_compress_struct encoder{};
    JpegErrorTrap trap{};

    EncoderObject() { encoder.err = installJpegErrorTrap(trap); }
    EncoderObject(const EncoderObject&) = delete;
    EncoderObject& operator=(const EncoderObject&) = delete;
    ~EncoderObject() { jpeg_destroy_compress(&encoder); }
};

// Reads the input file's coefficients from its start. Its warnings were printed when its pixels
// were decoded, so they are not repeated.
bool readCoefficients(DecoderObject& source, std::FILE* file, jvirt_barray_ptr*& coefficients)
{
    if (setjmp(source.trap.jump))
        return false;
    source.trap.manager.emit_message = ignoreMessage;
    jpeg_create_decompress(&source.decoder);
    jpeg_stdio_src(&source.decoder, file);
    jpeg_read_header(&source.decoder, TRUE);
    coefficients = jpeg_read_coefficients(&source.decoder);
    return true;
}

bool encodePatch(const jpeg_decompress_struct& input, ImageRows& patch, EncoderObject& object,
                 PatchDestination& destination)
{
    jpeg_compress_struct& encoder = object.encoder;
    if (setjmp(object.trap.jump))
        return false;
    jpeg_create_compress(&encoder);
    destination.manager.init_destination = startPatchBytes;
    destination.manager.empty_output_buffer = growPatchBytes;
    destination.manager.term_destination = endPatchBytes;
    encoder.dest = &destination.manager;
    copyLosslessParameters(input, encoder);
    encoder.image_width = static_cast<JDIMENSION>(patch.width());
    encoder.image_height = static_cast<JDIMENSION>(patch.height());
    encoder.input_components = input.output_components;
    encoder.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height)
        jpeg_write_scanlines(&encoder, patch.rowPointers() + encoder.next_scanline,
                             encoder.image_height - encoder.next_scanline);
    jpeg_finish_compress(&encoder);
    return true;
}

// Decodes the patch to coefficients and puts those of the changed blocks in place of the input's.
// `tiles` are the patch's tiles in order, `tilesAcross` of them in each row of the patch.
bool placePatchBlocks(const PatchDestination& encoded, const BlockLayout& layout, const ChangedBlocks& changed,
                      const TilePosition* tiles, std::size_t tileCount, int tilesAcross, DecoderObject& object,
                      jpeg_decompress_struct& source, jvirt_barray_ptr* coefficients)
{
    jpeg_decompress_struct& patch = object.decoder;
    if (setjmp(object.trap.jump))
        return false;
    jpeg_create_decompress(&patch);
    jpeg_mem_src(&patch, encoded.bytes, static_cast<unsigned long>(encoded.size));
    jpeg_read_header(&patch, TRUE);
    jvirt_barray_ptr* patchCoefficients = jpeg_read_coefficients(&patch);
    for (std::size_t index = 0; index < tileCount; ++index) {
        const TilePosition tile = tiles[index];
        const int patchX = static_cast<int>(index) % tilesAcross;
        const int patchY = static_cast<int>(index) / tilesAcross;
        for (std::size_t component = 0; component < layout.components.size(); ++component) {
            const ComponentGrid& grid = layout.components[component];
            JBLOCKARRAY from = (*patch.mem->access_virt_barray)(
                reinterpret_cast<j_common_ptr>(&patch), patchCoefficients[component],
                static_cast<JDIMENSION>(patchY * grid.blocksDownTile), static_cast<JDIMENSION>(grid.blocksDownTile),
                FALSE);
            JBLOCKARRAY to = (*source.mem->access_virt_barray)(
                reinterpret_cast<j_common_ptr>(&source), coefficients[component],
                static_cast<JDIMENSION>(tile.y * grid.blocksDownTile), static_cast<JDIMENSION>(grid.blocksDownTile),
                TRUE);
            for (int row = 0; row < grid.blocksDownTile; ++row) {
                const int blockRow = tile.y * grid.blocksDownTile + row;
                for (int column = 0; column < grid.blocksAcrossTile; ++column) {
                    const int blockColumn = tile.x * grid.blocksAcrossTile + column;
                    if (blockRow >= grid.heightInBlocks || blockColumn >= grid.widthInBlocks ||
                        changed[component][static_cast<std::size_t>(blockRow) * grid.widthInBlocks + blockColumn] == 0)
                        continue;
                    std::memcpy(to[row][blockColumn], from[row][patchX * grid.blocksAcrossTile + column],
                                sizeof(JBLOCK));
                }
            }
        }
    }
    return true;
}

// Writes the coefficients with the headers and markers of the "virtually lossless" save. The
// defaults make one sequential scan with the standard Huffman tables, whatever the input's coding.
bool writeCoefficients(const jpeg_decompress_struct& input, const jpeg_decompress_struct& source,
                       jvirt_barray_ptr* coefficients, EncoderObject& object, std::FILE* file)
{
    jpeg_compress_struct& encoder = object.encoder;
    if (setjmp(object.trap.jump))
        return false;
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    copyLosslessParameters(input, encoder);
    encoder.restart_interval = source.restart_interval;
    if (startsWithExif(input))
        encoder.write_JFIF_header = FALSE;
    jpeg_write_coefficients(&encoder, coefficients);
    writeCopiedMarkers(input, encoder);
    jpeg_finish_compress(&encoder);
    return true;
}

// Patches of at most this many tiles in a row and rows of tiles: a few megabytes of pixels.
constexpr int kPatchTilesAcross = 64;
constexpr int kPatchTilesDown = 64;

bool encodeChangedBlocks(const jpeg_decompress_struct& input, const BlockLayout& layout,
                         const ChangedBlocks& changed, const ImageRows& work, jpeg_decompress_struct& source,
                         jvirt_barray_ptr* coefficients)
{
    const std::vector<TilePosition> tiles = tilesToEncode(layout, changed);
    PatchDestination encoded;
    for (std::size_t first = 0; first < tiles.size(); first += kPatchTilesAcross * kPatchTilesDown) {
        const std::size_t count = std::min(tiles.size() - first, std::size_t{kPatchTilesAcross * kPatchTilesDown});
        const int across = static_cast<int>(std::min(count, std::size_t{kPatchTilesAcross}));
        const int down = static_cast<int>((count + across - 1) / across);
        ImageRows patch = allocateImageRows(across * layout.tiles.width, down * layout.tiles.height);
        for (std::size_t index = 0; index < count; ++index)
            copyTile(layout, work, tiles[first + index], patch, static_cast<int>(index) % across * layout.tiles.width,
                     static_cast<int>(index) / across * layout.tiles.height);
        EncoderObject encoder;
        if (!encodePatch(input, patch, encoder, encoded))
            return false;
        DecoderObject decoder;
        if (!placePatchBlocks(encoded, layout, changed, tiles.data() + first, count, across, decoder, source,
                              coefficients))
            return false;
    }
    return true;
}

}  // namespace

bool writeBlockExactJpeg(InputJpeg& input, ImageRows decoded, const ImageRows& work, std::FILE* file,
                         BlockExactSaveCounts& counts)
{
    const jpeg_decompress_struct& inputDecoder = input.parts().decoder;
    const BlockLayout layout = layoutOf(inputDecoder);
    const ChangedBlocks changed = findChangedBlocks(layout, decoded, work);
    decoded = ImageRows();
    counts = countBlocks(changed);

    // The pixel decoder has not finished with the file: it gets its read position back.
    std::FILE* inputFile = input.parts().file;
    const long position = std::ftell(inputFile);
    if (position < 0 || std::fseek(inputFile, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "Error - can't read the input file a second time\n");
        return false;
    }
    DecoderObject source;
    jvirt_barray_ptr* coefficients = nullptr;
    const bool read = readCoefficients(source, inputFile, coefficients);
    if (std::fseek(inputFile, position, SEEK_SET) != 0 || !read)
        return false;
    if (!sameLayout(layout, layoutOf(source.decoder))) {
        std::fprintf(stderr, "Error - the input file changed while it was being repaired\n");
        return false;
    }

    if (!encodeChangedBlocks(inputDecoder, layout, changed, work, source.decoder, coefficients))
        return false;
    EncoderObject output;
    return writeCoefficients(inputDecoder, source.decoder, coefficients, output, file);
}
