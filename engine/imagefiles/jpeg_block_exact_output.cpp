#include "imagefiles/jpeg_block_exact_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
// The library's module interfaces: the patch encoder's entropy coder is replaced (see captureMcu).
#include <jpegint.h>

#include "common/parallel.h"
#include "imagefiles/jpeg_decoder_parts.h"
#include "imagefiles/jpeg_encoder_parts.h"

// The blocks to encode anew are found by comparing the repaired image with the decoded one. Their
// pixel areas, whole MCUs, are packed side by side into a small patch image, which the library
// encodes with the input's parameters as far as the quantised blocks; those replace the input's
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
    int widthInBlocks = 0;  // the real blocks, without the padding blocks of the last MCUs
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

ChangedBlocks noChangedBlocks(const BlockLayout& layout)
{
    ChangedBlocks changed;
    for (const ComponentGrid& grid : layout.components)
        changed.emplace_back(static_cast<std::size_t>(grid.widthInBlocks) * grid.heightInBlocks, 0);
    return changed;
}

// Flags the block of every component that holds pixel (x, y).
void markBlocksHolding(const BlockLayout& layout, int x, int y, ChangedBlocks& changed)
{
    for (std::size_t index = 0; index < layout.components.size(); ++index) {
        const ComponentGrid& grid = layout.components[index];
        const int blockRow = y / grid.pixelsDown;
        const int blockColumn = x / grid.pixelsAcross;
        changed[index][static_cast<std::size_t>(blockRow) * grid.widthInBlocks + blockColumn] = 1;
    }
}

// Compares the images in spans of 8 pixels: a span lies within one block of every component. Each
// task compares a band of MCU rows, so the tasks mark different blocks.
ChangedBlocks findChangedBlocks(const BlockLayout& layout, const ImageRows& decoded, const ImageRows& work)
{
    ChangedBlocks changed = noChangedBlocks(layout);
    constexpr int kTileRowsPerTask = 4;
    const int tasks = (layout.tiles.down + kTileRowsPerTask - 1) / kTileRowsPerTask;
    runTasksInParallel(tasks, [&](int task) {
        const int firstRow = task * kTileRowsPerTask * layout.tiles.height;
        const int endRow = std::min(layout.imageHeight, firstRow + kTileRowsPerTask * layout.tiles.height);
        for (int y = firstRow; y < endRow; ++y) {
            const std::uint8_t* before = decoded.row(y);
            const std::uint8_t* after = work.row(y);
            if (std::memcmp(before, after, decoded.rowSize()) == 0)
                continue;
            for (int x = 0; x < layout.imageWidth; x += DCTSIZE) {
                const std::size_t spanBytes = 3 * static_cast<std::size_t>(std::min(DCTSIZE, layout.imageWidth - x));
                if (std::memcmp(before + 3 * x, after + 3 * x, spanBytes) != 0)
                    markBlocksHolding(layout, x, y, changed);
            }
        }
    });
    return changed;
}

ChangedBlocks findChangedBlocksAmong(const BlockLayout& layout, const ImageRows& decoded, const ImageRows& work,
                                     const PixelUndoLog& candidates)
{
    ChangedBlocks changed = noChangedBlocks(layout);
    candidates.forEachPixel([&](int x, int y) {
        if (std::memcmp(decoded.pixel(x, y), work.pixel(x, y), 3) != 0)
            markBlocksHolding(layout, x, y, changed);
    });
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

// Where the encoder's headers go: the patch's coded data is never made (see captureMcu).
struct DiscardingDestination {
    jpeg_destination_mgr manager{};  // first, so that the library's pointer is this object's
    JOCTET bytes[4096];
};

extern "C" void startDiscarding(j_compress_ptr encoder)
{
    auto* destination = reinterpret_cast<DiscardingDestination*>(encoder->dest);
    destination->manager.next_output_byte = destination->bytes;
    destination->manager.free_in_buffer = sizeof destination->bytes;
}

extern "C" boolean discardBytes(j_compress_ptr encoder)
{
    startDiscarding(encoder);
    return TRUE;
}

extern "C" void endDiscarding(j_compress_ptr) {}

// The quantised blocks of one patch, caught from the encoder, per component row by row.
struct PatchBlocks {
    std::vector<int> widthInBlocks;
    std::vector<std::vector<JCOEF>> values;  // DCTSIZE2 per block
    int mcusCaught = 0;

    JCOEF* block(int component, int x, int y)
    {
        const std::size_t index = static_cast<std::size_t>(y) * widthInBlocks[static_cast<std::size_t>(component)] + x;
        return values[static_cast<std::size_t>(component)].data() + index * DCTSIZE2;
    }
};

// Takes the place of the entropy coder: the encoder hands over each MCU's quantised blocks, in
// raster order, and they are kept instead of being Huffman coded.
extern "C" boolean captureMcu(j_compress_ptr encoder, JBLOCKROW* blocks)
{
    auto& patch = *static_cast<PatchBlocks*>(encoder->client_data);
    const int mcu = patch.mcusCaught++;
    int next = 0;
    for (int index = 0; index < encoder->comps_in_scan; ++index) {
        const jpeg_component_info& component = *encoder->cur_comp_info[index];
        // A single component's MCU is one block; otherwise MCUs_per_row MCUs make a row.
        const int mcusPerRow = encoder->comps_in_scan == 1 ? static_cast<int>(component.width_in_blocks)
                                                           : static_cast<int>(encoder->MCUs_per_row);
        const int left = mcu % mcusPerRow * component.MCU_width;
        const int top = mcu / mcusPerRow * component.MCU_height;
        for (int row = 0; row < component.MCU_height; ++row)
            for (int column = 0; column < component.MCU_width; ++column)
                std::memcpy(patch.block(component.component_index, left + column, top + row), blocks[next++],
                            sizeof(JBLOCK));
    }
    return TRUE;
}

// Owns a compression object made in a trapped step.
struct EncoderObject {
    jpeg_compress_struct encoder{};
    JpegErrorTrap trap{};

    EncoderObject() { encoder.err = installJpegErrorTrap(trap); }
    EncoderObject(const EncoderObject&) = delete;
    EncoderObject& operator=(const EncoderObject&) = delete;
    ~EncoderObject() { jpeg_destroy_compress(&encoder); }
};

// Encodes the patch with the input's parameters as far as the quantised blocks, which `blocks`
// catches.
bool encodePatch(const jpeg_decompress_struct& input, ImageRows& patch, EncoderObject& object,
                 DiscardingDestination& destination, PatchBlocks& blocks)
{
    jpeg_compress_struct& encoder = object.encoder;
    if (setjmp(object.trap.jump))
        return false;
    jpeg_create_compress(&encoder);
    destination.manager.init_destination = startDiscarding;
    destination.manager.empty_output_buffer = discardBytes;
    destination.manager.term_destination = endDiscarding;
    encoder.dest = &destination.manager;
    encoder.client_data = &blocks;
    copyLosslessParameters(input, encoder);
    encoder.image_width = static_cast<JDIMENSION>(patch.width());
    encoder.image_height = static_cast<JDIMENSION>(patch.height());
    encoder.input_components = input.output_components;
    encoder.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&encoder, TRUE);
    encoder.entropy->encode_mcu = captureMcu;
    while (encoder.next_scanline < encoder.image_height)
        jpeg_write_scanlines(&encoder, patch.rowPointers() + encoder.next_scanline,
                             encoder.image_height - encoder.next_scanline);
    jpeg_finish_compress(&encoder);
    return true;
}

// Writes the coefficients with the headers and markers of the "virtually lossless" save. The
// defaults make one sequential scan with the standard Huffman tables, whatever the input's coding.
bool writeCoefficients(const jpeg_decompress_struct& input, EncoderObject& object, std::FILE* file)
{
    jpeg_compress_struct& encoder = object.encoder;
    if (setjmp(object.trap.jump))
        return false;
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    copyLosslessParameters(input, encoder);
    encoder.restart_interval = input.restart_interval;
    if (startsWithExif(input))
        encoder.write_JFIF_header = FALSE;
    jpeg_write_coefficients(&encoder, input.coef->coef_arrays);
    writeCopiedMarkers(input, encoder);
    jpeg_finish_compress(&encoder);
    return true;
}

// The rows of blocks of each component of the input's coefficients, for writing. The decoder holds
// the whole image in memory, so the rows stay where they are while the patches are placed.
using BlockRows = std::vector<std::vector<JBLOCKROW>>;

bool findBlockRows(JpegDecoderParts& source, const BlockLayout& layout, BlockRows& rows)
{
    jpeg_decompress_struct& decoder = source.decoder;
    jvirt_barray_ptr* coefficients = decoder.coef->coef_arrays;
    if (setjmp(source.trap.jump))
        return false;
    for (std::size_t component = 0; component < layout.components.size(); ++component)
        for (int row = 0; row < layout.components[component].heightInBlocks; ++row)
            rows[component][static_cast<std::size_t>(row)] =
                (*decoder.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&decoder), coefficients[component],
                                                   static_cast<JDIMENSION>(row), 1, TRUE)[0];
    return true;
}

// Puts the patch's blocks in place of the input's changed blocks. `tiles` are the patch's tiles in
// order, `tilesAcross` of them in each row of the patch.
void placePatchBlocks(PatchBlocks& patch, const BlockLayout& layout, const ChangedBlocks& changed,
                      const TilePosition* tiles, std::size_t tileCount, int tilesAcross, const BlockRows& rows)
{
    for (std::size_t index = 0; index < tileCount; ++index) {
        const TilePosition tile = tiles[index];
        const int patchX = static_cast<int>(index) % tilesAcross;
        const int patchY = static_cast<int>(index) / tilesAcross;
        for (std::size_t component = 0; component < layout.components.size(); ++component) {
            const ComponentGrid& grid = layout.components[component];
            for (int row = 0; row < grid.blocksDownTile; ++row) {
                const int blockRow = tile.y * grid.blocksDownTile + row;
                for (int column = 0; column < grid.blocksAcrossTile; ++column) {
                    const int blockColumn = tile.x * grid.blocksAcrossTile + column;
                    if (blockRow >= grid.heightInBlocks || blockColumn >= grid.widthInBlocks ||
                        changed[component][static_cast<std::size_t>(blockRow) * grid.widthInBlocks + blockColumn] == 0)
                        continue;
                    std::memcpy(rows[component][static_cast<std::size_t>(blockRow)][blockColumn],
                                patch.block(static_cast<int>(component), patchX * grid.blocksAcrossTile + column,
                                            patchY * grid.blocksDownTile + row),
                                sizeof(JBLOCK));
                }
            }
        }
    }
}

// Patches of at most this many tiles in a row and rows of tiles: a few megabytes of pixels.
constexpr int kPatchTilesAcross = 64;
constexpr int kPatchTilesDown = 16;

// Encodes `count` tiles from `first` on as one patch and places their changed blocks.
bool encodePatchOfTiles(const BlockLayout& layout, const ChangedBlocks& changed, const ImageRows& work,
                        const jpeg_decompress_struct& input, const TilePosition* first, std::size_t count,
                        const BlockRows& rows)
{
    const int across = static_cast<int>(std::min(count, std::size_t{kPatchTilesAcross}));
    const int down = static_cast<int>((count + across - 1) / across);
    ImageRows patch = allocateImageRows(across * layout.tiles.width, down * layout.tiles.height);
    for (std::size_t index = 0; index < count; ++index)
        copyTile(layout, work, first[index], patch, static_cast<int>(index) % across * layout.tiles.width,
                 static_cast<int>(index) / across * layout.tiles.height);
    PatchBlocks blocks;
    for (const ComponentGrid& grid : layout.components) {
        blocks.widthInBlocks.push_back(across * grid.blocksAcrossTile);
        blocks.values.emplace_back(static_cast<std::size_t>(across) * grid.blocksAcrossTile * down *
                                   grid.blocksDownTile * DCTSIZE2);
    }
    DiscardingDestination destination;
    EncoderObject encoder;
    if (!encodePatch(input, patch, encoder, destination, blocks))
        return false;
    placePatchBlocks(blocks, layout, changed, first, count, across, rows);
    return true;
}

// Each task encodes a patch of its own and places blocks no other patch holds.
bool encodeChangedBlocks(const BlockLayout& layout, const ChangedBlocks& changed, const ImageRows& work,
                         JpegDecoderParts& source)
{
    const std::vector<TilePosition> tiles = tilesToEncode(layout, changed);
    if (tiles.empty())
        return true;
    BlockRows rows;
    for (const ComponentGrid& grid : layout.components)
        rows.emplace_back(static_cast<std::size_t>(grid.heightInBlocks));
    if (!findBlockRows(source, layout, rows))
        return false;
    constexpr std::size_t kTilesPerPatch = std::size_t{kPatchTilesAcross} * kPatchTilesDown;
    const std::size_t patches = (tiles.size() + kTilesPerPatch - 1) / kTilesPerPatch;
    std::vector<std::uint8_t> encoded(patches, 0);
    runTasksInParallel(static_cast<int>(patches), [&](int patch) {
        const std::size_t first = static_cast<std::size_t>(patch) * kTilesPerPatch;
        encoded[static_cast<std::size_t>(patch)] =
            encodePatchOfTiles(layout, changed, work, source.decoder, tiles.data() + first,
                               std::min(kTilesPerPatch, tiles.size() - first), rows)
                ? 1
                : 0;
    });
    return std::find(encoded.begin(), encoded.end(), std::uint8_t{0}) == encoded.end();
}

}  // namespace

bool writeBlockExactJpeg(InputJpeg& input, ImageRows decoded, const ImageRows& work, std::FILE* file,
                         BlockExactSaveCounts& counts, const PixelUndoLog* onlyDifferences)
{
    JpegDecoderParts& source = input.parts();
    const BlockLayout layout = layoutOf(source.decoder);
    const ChangedBlocks changed = onlyDifferences != nullptr
                                      ? findChangedBlocksAmong(layout, decoded, work, *onlyDifferences)
                                      : findChangedBlocks(layout, decoded, work);
    decoded = ImageRows();
    counts = countBlocks(changed);
    if (!encodeChangedBlocks(layout, changed, work, source))
        return false;
    EncoderObject output;
    return writeCoefficients(source.decoder, output, file);
}
