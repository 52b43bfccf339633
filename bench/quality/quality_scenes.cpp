/*
 * Builds synthetic test pictures (foliage, a four-part detail scene, a star field), paints bright
 * defects into them, and scores a repair against a reference picture. Every scene draws from one
 * seeded std::mt19937, so a given seed and size repeat the same picture. The usual path is to make
 * a scene, call paintDefects, call encodeJpeg, and later call decodeOutput on whatever came back
 * before calling scoreRepair and, for star fields, scoreStars. removePaintingFromCoefficients
 * builds a reference JPEG by taking the painting back out of the painted file's DCT coefficients.
 * Every libjpeg call reports failure through a longjmp that ends in a std::runtime_error.
 */
#include "quality_scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <jpeglib.h>

namespace quality {

namespace {

// Uniform in [low, high), from the generator's raw output so that every platform paints alike.
double uniform(std::mt19937& random, double low, double high)
{
    // The raw draw lies in [0, 2^32), so dividing by 2^32 maps it into [0, 1). For example, a draw
    // of 2^31 gives the midpoint of the range.
    return low + (high - low) * (random() / 4294967296.0);
}

// Takes the raw draw modulo the span size. For example, (4, 10) adds random() % 7, which is 0..6,
// to 4, so both ends can come out.
int uniformInt(std::mt19937& random, int low, int high)  // inclusive
{
    return low + static_cast<int>(random() % static_cast<std::uint32_t>(high - low + 1));
}

// Box–Muller: two uniform draws give one standard normal sample. The lower bound of 1e-12 keeps
// log(u) finite, because log(0) would make the result infinite.
double gaussian(std::mt19937& random)
{
    const double u = uniform(random, 1e-12, 1.0);
    const double v = uniform(random, 0.0, 1.0);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// Rounds to the nearest integer and then clamps into 0..255. For example, 255.6 rounds to 256 and
// is stored as 255, and -3.2 becomes 0.
std::uint8_t clampSample(double value)
{
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(value)), 0, 255));
}

// Every R, G and B sample gets its own zero-mean normal offset of standard deviation sigma. Each
// sample uses two draws, so the generator's later output depends on the image size.
void addNoise(RgbImage& image, double sigma, std::mt19937& random)
{
    for (std::uint8_t& sample : image.samples)
        sample = clampSample(sample + sigma * gaussian(random));
}

double luma(const std::uint8_t* pixel)
{
    // Rec. 601 weights, the same as the Y row of the colour conversion used in
    // removePaintingFromCoefficients.
    return 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
}

// libjpeg holds a pointer to manager. Because manager is the first member, jumpOnError can cast
// that pointer back to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Installed as error_exit in place of libjpeg's default, which ends the process. It returns
// control to the setjmp in the calling function, which destroys the codec objects and throws.
void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Fills an ellipse (centre, radii, angle) with a colour shaded from its middle to its rim.
void fillLeaf(RgbImage& image, double cx, double cy, double rx, double ry, double angle, const double colour[3],
              double rimShade)
{
    // Each pixel is rotated into the ellipse's own frame, so u and v are the pixel's offsets along
    // the two axes divided by the radii.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // A square of half-side max(rx, ry) + 1 covers the ellipse at any angle. The loops are clamped
    // to the image, so leaves near the border are cut off.
    const double reach = std::max(rx, ry) + 1;
    const int x0 = std::max(0, static_cast<int>(cx - reach));
    const int x1 = std::min(image.width - 1, static_cast<int>(cx + reach));
    const int y0 = std::max(0, static_cast<int>(cy - reach));
    const int y1 = std::min(image.height - 1, static_cast<int>(cy + reach));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double u = ((x - cx) * c + (y - cy) * s) / rx;
            const double v = (-(x - cx) * s + (y - cy) * c) / ry;
            const double d = u * u + v * v;
            // d is 0 at the centre and 1 on the rim, so values above 1 lie outside the leaf.
            if (d > 1)
                continue;
            // With rimShade 0.5, the centre keeps the full colour and the rim gets half of it.
            // With rimShade 0 the fill is flat.
            const double shade = 1 - rimShade * d;
            std::uint8_t* pixel = image.pixel(x, y);
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = clampSample(colour[channel] * shade);
        }
    }
}

void drawLine(RgbImage& image, double x0, double y0, double x1, double y1, const double colour[3], double opacity)
{
    // The step count is the longer axis span plus one, and i runs to steps inclusive, so each
    // pixel along the major axis is hit at least once. For example, (0,0) to (3,1) gives steps = 4
    // and t = 0, 0.25, …, 1.
    const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const int x = static_cast<int>(std::lround(x0 + t * (x1 - x0)));
        const int y = static_cast<int>(std::lround(y0 + t * (y1 - y0)));
        // Points off the image are skipped, so lines may run past the border.
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            continue;
        std::uint8_t* pixel = image.pixel(x, y);
        for (int channel = 0; channel < 3; ++channel)
            pixel[channel] = clampSample(pixel[channel] * (1 - opacity) + colour[channel] * opacity);
    }
}

}  // namespace

const char* samplingName(Sampling sampling)
{
    switch (sampling) {
    case Sampling::S444: return "4:4:4";
    case Sampling::S422: return "4:2:2";
    case Sampling::S420: return "4:2:0";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

// Each pixel is averaged over 4 x 4 points of the spot.
void addGaussianSpot(RgbImage& image, double cx, double cy, double sigma, double amplitude, const double tint[3])
{
    // Covers more than four standard deviations around the centre, where the Gaussian's
    // contribution is negligible.
    const int reach = static_cast<int>(std::ceil(4 * sigma)) + 1;
    const int xc = static_cast<int>(std::lround(cx));
    const int yc = static_cast<int>(std::lround(cy));
    for (int y = std::max(0, yc - reach); y <= std::min(image.height - 1, yc + reach); ++y) {
        for (int x = std::max(0, xc - reach); x <= std::min(image.width - 1, xc + reach); ++x) {
            double sum = 0;
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    // The offsets -0.375, -0.125, 0.125 and 0.375 place the 16 points evenly
                    // inside the pixel.
                    const double dx = x - 0.375 + 0.25 * i - cx;
                    const double dy = y - 0.375 + 0.25 * j - cy;
                    sum += std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                }
            }
            std::uint8_t* pixel = image.pixel(x, y);
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = clampSample(pixel[channel] + amplitude * tint[channel] * sum / 16);
        }
    }
}

std::vector<std::uint8_t> encodeJpeg(const RgbImage& image, const JpegSettings& settings)
{
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOnError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // setjmp returns 0 when first set up and nonzero when jumpOnError jumps back. jpeg_mem_dest
    // allocates the output buffer with malloc, which is why it is released with free on both
    // paths.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw std::runtime_error("JPEG encoding failed");
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space to choose the JPEG colour space, so the input format
    // must be set before this call.
    jpeg_set_defaults(&info);
    // TRUE forces baseline-compatible quantisation tables, whose entries are limited to 255.
    jpeg_set_quality(&info, settings.quality, TRUE);
    // Only the luma component's factors are changed, and chroma keeps 1x1. Luma 2x1 therefore
    // halves chroma horizontally (4:2:2), and 2x2 also halves it vertically (4:2:0).
    info.comp_info[0].h_samp_factor = settings.sampling == Sampling::S444 ? 1 : 2;
    info.comp_info[0].v_samp_factor = settings.sampling == Sampling::S420 ? 2 : 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Each row is handed to libjpeg straight from the image's memory, one scanline per call.
        // The API takes a non-const row pointer, hence the cast.
        JSAMPROW row = const_cast<JSAMPROW>(image.pixel(0, static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the buffer is freed.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

RgbImage decodeJpeg(const std::vector<std::uint8_t>& bytes)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOnError;
    RgbImage image;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        throw std::runtime_error("JPEG decoding failed");
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set after the header is read and before decompression starts, so that libjpeg delivers
    // interleaved RGB rows.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is known only after jpeg_start_decompress, so the image is allocated here.
    image = RgbImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixel(0, static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// Rewrites a painted JPEG so that the defect areas come out close to the clean picture, without
// decoding to pixels. The function converts the painted-minus-clean difference to each component's
// colour space and resolution, and takes its DCT block by block. It subtracts that from the
// unquantised coefficients and then requantises. Blocks the defects do not touch are written back
// unchanged, and tables and sampling are copied.
std::vector<std::uint8_t> removePaintingFromCoefficients(const std::vector<std::uint8_t>& paintedJpeg,
                                                         const RgbImage& clean, const RgbImage& painted,
                                                         const std::vector<Defect>& defects)
{
    jpeg_decompress_struct input{};
    jpeg_compress_struct output{};
    JpegError error{};  // one error manager for both: either failure ends the rewrite
    input.err = jpeg_std_error(&error.manager);
    output.err = &error.manager;
    error.manager.error_exit = jumpOnError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&output);
        jpeg_destroy_decompress(&input);
        std::free(buffer);
        throw std::runtime_error("JPEG coefficient rewrite failed");
    }
    jpeg_create_decompress(&input);
    jpeg_create_compress(&output);
    jpeg_mem_src(&input, paintedJpeg.data(), static_cast<unsigned long>(paintedJpeg.size()));
    jpeg_read_header(&input, TRUE);
    // Checked before any coefficients are read. The colour conversion below assumes exactly Y, Cb
    // and Cr.
    if (input.num_components != 3 || input.jpeg_color_space != JCS_YCbCr) {
        jpeg_destroy_compress(&output);
        jpeg_destroy_decompress(&input);
        throw std::runtime_error("expected a YCbCr JPEG");
    }
    // Returns one virtual block array per component, holding every 8x8 block of that component.
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&input);
    // The block at (column, row) of component c.
    auto blockAt = [&](int c, std::pair<int, int> at, boolean writable) {
        // Fetches one block row, at.second, and picks block at.first from it. writable must be
        // TRUE for blocks that will be changed.
        JBLOCKARRAY row = input.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&input), coefficients[c],
                                                        static_cast<JDIMENSION>(at.second), 1, writable);
        return row[0][at.first];
    };

    // The DCT basis: a sample's change d adds d * basis[u][x] * basis[v][y] to coefficient (u, v).
    double basis[8][8];
    // Orthonormal 1-D DCT factors: sqrt(1/8) for u = 0 and sqrt(2/8) = 0.5 otherwise. A change of
    // 8 on all 64 samples adds 64 × 8 × 0.125 = 64 to the DC coefficient and nothing to the
    // others.
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            basis[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * 3.141592653589793 / 16);
    // The encoder's colour conversion, as changes of Y, Cb and Cr per change of R, G and B.
    const double conversion[3][3] = {
        {0.29900, 0.58700, 0.11400},
        {-0.16874, -0.33126, 0.50000},
        {0.50000, -0.41869, -0.08131},
    };
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& component = input.comp_info[c];
        // The number of image pixels per component sample in each direction. For 4:2:0, luma gives
        // 1 and 1, and each chroma component gives 2 and 2.
        const int horizontal = input.max_h_samp_factor / component.h_samp_factor;
        const int vertical = input.max_v_samp_factor / component.v_samp_factor;
        // The quantisation step of each coefficient, used both to unquantise and to requantise.
        const UINT16* steps = component.quant_table->quantval;
        // Each block the painting reached, its coefficients unquantised and then the painting taken out.
        std::map<std::pair<int, int>, std::array<double, 64>> blocks;
        for (const Defect& defect : defects)
            for (int y = defect.y; y < defect.y + defect.height; ++y)
                for (int x = defect.x; x < defect.x + defect.width; ++x) {
                    // How far the painting moved this component at pixel (x, y).
                    double change = 0;
                    for (int channel = 0; channel < 3; ++channel)
                        change += conversion[c][channel] * (painted.pixel(x, y)[channel] - clean.pixel(x, y)[channel]);
                    // Downsampled chroma averages the pixels of its cell.
                    change /= horizontal * vertical;
                    // The sample's position in the component, then its 8x8 block. For example,
                    // chroma at 2x2 sampling puts pixel (37, 20) at sample (18, 10), which is
                    // block (2, 1).
                    const int sx = x / horizontal, sy = y / vertical;
                    const std::pair<int, int> at{sx / 8, sy / 8};
                    auto found = blocks.find(at);
                    // A block is loaded and unquantised the first time a defect pixel lands in it,
                    // using read-only access.
                    if (found == blocks.end()) {
                        const JCOEF* quantised = blockAt(c, at, FALSE);
                        std::array<double, 64> values;
                        for (int k = 0; k < 64; ++k)
                            values[k] = quantised[k] * static_cast<double>(steps[k]);
                        found = blocks.emplace(at, values).first;
                    }
                    // Because the DCT is linear, subtracting each pixel's own contribution at (sx
                    // % 8, sy % 8) adds up to the DCT of the whole difference. In a chroma cell,
                    // each pixel adds its share of the cell average.
                    for (int v = 0; v < 8; ++v)
                        for (int u = 0; u < 8; ++u)
                            found->second[v * 8 + u] -= change * basis[u][sx % 8] * basis[v][sy % 8];
                }
        // Only the blocks in the map are requantised and stored, rounded to the nearest step.
        for (const auto& [at, values] : blocks) {
            JCOEF* quantised = blockAt(c, at, TRUE);
            for (int k = 0; k < 64; ++k)
                quantised[k] = static_cast<JCOEF>(std::lround(values[k] / steps[k]));
        }
    }
    // The output reuses the input's dimensions, sampling and quantisation tables, so the modified
    // coefficients stay valid. The coefficient arrays belong to the input object, so the input is
    // finished only after the output has written them.
    jpeg_mem_dest(&output, &buffer, &size);
    jpeg_copy_critical_parameters(&input, &output);
    jpeg_write_coefficients(&output, coefficients);
    jpeg_finish_compress(&output);
    jpeg_finish_decompress(&input);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&output);
    jpeg_destroy_decompress(&input);
    std::free(buffer);
    return bytes;
}

RgbImage decodeBmp(const std::vector<std::uint8_t>& bytes)
{
    // Reads a little-endian 32-bit field. bytes.at throws std::out_of_range if the field runs past
    // the data.
    auto readInt32 = [&](std::size_t at) {
        return static_cast<int>(bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | bytes.at(at + 3) << 24);
    };
    // Needs the 54-byte header, the "BM" signature and a positive width (offset 18) and height
    // (offset 22). A negative height, meaning a top-down file, is therefore rejected.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || readInt32(18) <= 0 || readInt32(22) <= 0)
        throw std::runtime_error("not a BMP file");
    // The pixel data's start is read from the header at offset 10.
    const std::size_t dataOffset = static_cast<std::size_t>(readInt32(10));
    RgbImage image(readInt32(18), readInt32(22));
    // Rows hold 3 bytes per pixel, padded to a multiple of 4. For example, width 5 gives 15 bytes,
    // stored as 16.
    const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::size_t at =
                dataOffset + static_cast<std::size_t>(image.height - 1 - y) * stride + 3 * static_cast<std::size_t>(x);
            std::uint8_t* pixel = image.pixel(x, y);
            // Pixels are stored in B, G, R order, so the bytes are reversed into RGB.
            pixel[0] = bytes.at(at + 2);
            pixel[1] = bytes.at(at + 1);
            pixel[2] = bytes.at(at);
        }
    return image;
}

RgbImage decodeOutput(const std::vector<std::uint8_t>& bytes)
{
    // The "BM" signature selects BMP, and anything else is handed to the JPEG decoder, which
    // throws on data it cannot read.
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M' ? decodeBmp(bytes) : decodeJpeg(bytes);
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    // Reads the whole file into memory.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failure to open and a failure to write both throw.
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

// Raises samples to at least level and never darkens them. For example, with level 200 a sample of
// 100 becomes 200 and 230 stays 230. A channel below 0 paints all three channels, and otherwise
// only the named one.
void paintDefect(RgbImage& image, const Defect& defect, int level)
{
    for (int y = defect.y; y < defect.y + defect.height; ++y)
        for (int x = defect.x; x < defect.x + defect.width; ++x)
            for (int channel = 0; channel < 3; ++channel)
                if (defect.channel < 0 || defect.channel == channel) {
                    std::uint8_t& sample = image.pixel(x, y)[channel];
                    sample = static_cast<std::uint8_t>(std::max<int>(sample, level));
                }
}

std::vector<Defect> paintDefects(RgbImage& image, const PaintSettings& settings, std::mt19937& random,
                                 const std::vector<PointOfInterest>& avoid)
{
    const std::int64_t pixels = static_cast<std::int64_t>(image.width) * image.height;
    // A positive defectCount is used as given. Otherwise the count follows from density: 1,000,000
    // pixels at 10,000 pixels per defect gives 100.
    int total = settings.defectCount > 0 ? settings.defectCount : static_cast<int>(pixels / settings.pixelsPerDefect);
    // A blockCount of 0 or more is used as given, and otherwise blockShare of the total. When the
    // total came from density, the blocks are taken out of it. With a share of 0.2, that splits
    // the 100 into 20 two-by-two blocks and 80 single pixels.
    int blocks = settings.blockCount >= 0 ? settings.blockCount : static_cast<int>(total * settings.blockShare);
    if (settings.defectCount <= 0)
        total -= blocks;
    // A coarse occupancy grid keeps defects apart without comparing every pair.
    const int cell = std::max(1, settings.spacing);
    // One extra cell per axis holds the remainder when the size is not a multiple of cell.
    const int gridWidth = image.width / cell + 1;
    std::vector<std::uint8_t> taken(static_cast<std::size_t>(gridWidth) * (image.height / cell + 1), 0);
    auto gridIndex = [&](int x, int y) { return static_cast<std::size_t>(y / cell) * gridWidth + x / cell; };
    // Checks the point's own cell and its eight neighbours. Accepted defects therefore sit at
    // least two cells apart in x or in y, which means more than cell pixels apart.
    auto near = [&](int x, int y) {
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const int gx = x / cell + i;
                const int gy = y / cell + j;
                if (gx >= 0 && gy >= 0 && gx < gridWidth && gy <= image.height / cell &&
                    taken[static_cast<std::size_t>(gy) * gridWidth + gx])
                    return true;
            }
        return false;
    };
    // Points to avoid, such as star centres, block their cells before any defect is placed.
    for (const PointOfInterest& point : avoid)
        taken[gridIndex(point.x, point.y)] = 1;

    std::vector<Defect> defects;
    // The attempt limit is 50 times the remaining count plus one, re-evaluated as the counts fall.
    // A crowded image can end with fewer defects than asked for.
    for (int attempt = 0; (total > 0 || blocks > 0) && attempt < 50 * (total + blocks + 1); ++attempt) {
        Defect defect;
        // The range keeps a margin from each edge, wide enough that a 2x2 block stays inside the
        // image.
        defect.x = uniformInt(random, 4, image.width - 6);
        defect.y = uniformInt(random, 4, image.height - 6);
        if (near(defect.x, defect.y))
            continue;
        // Once the single-pixel quota is used up, every accepted defect becomes a block. Until
        // then, each is a block on a coin flip.
        const bool block = blocks > 0 && (total == 0 || uniform(random, 0, 1) < 0.5);
        defect.width = defect.height = block ? 2 : 1;
        // A colourShare fraction of defects hit one random channel, and the rest hit all three.
        defect.channel = uniform(random, 0, 1) < settings.colourShare ? uniformInt(random, 0, 2) : -1;
        defect.level = uniformInt(random, settings.lowestLevel, 255);
        paintDefect(image, defect, defect.level);
        // Only the cell of the top-left pixel is marked.
        taken[gridIndex(defect.x, defect.y)] = 1;
        defects.push_back(defect);
        (block ? blocks : total) -= 1;
    }
    return defects;
}

RgbImage makeFoliageScene(int width, int height, std::uint32_t seed)
{
    std::mt19937 random(seed);
    RgbImage image(width, height);
    // Dark depths between the leaves, with a few sky holes.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.pixel(x, y);
            pixel[0] = 20;
            pixel[1] = static_cast<std::uint8_t>(30 + 20 * std::sin(x * 0.01) * std::sin(y * 0.013));
            pixel[2] = 15;
        }
    // One leaf per 12 pixels. For example, 640x480 gives 25,600 overlapping ellipses, with later
    // leaves covering earlier ones.
    const int leaves = width * height / 12;
    for (int n = 0; n < leaves; ++n) {
        // Roughly 2% of draws become sky holes. The value is 0 or 1, used as a condition.
        const double sky = uniform(random, 0, 1) < 0.02;
        // A tone above 1 can push a colour past 255, and clampSample in fillLeaf caps it.
        const double tone = uniform(random, 0.3, 1.2);
        double colour[3] = {uniform(random, 40, 120) * tone, uniform(random, 90, 200) * tone,
                            uniform(random, 20, 80) * tone};
        if (sky) {
            colour[0] = 200;
            colour[1] = 220;
            colour[2] = 245;
        }
        fillLeaf(image, uniform(random, 0, width), uniform(random, 0, height), uniform(random, 1.2, 5),
                 uniform(random, 0.8, 2.5), uniform(random, 0, 3.14159), colour, sky ? 0 : 0.5);
    }
    // Twigs and sunlit leaf edges: thin bright and dark lines.
    for (int n = 0; n < width * height / 400; ++n) {
        const double x = uniform(random, 0, width);
        const double y = uniform(random, 0, height);
        const double angle = uniform(random, 0, 6.283);
        const double length = uniform(random, 3, 15);
        const bool bright = uniform(random, 0, 1) < 0.5;
        const double colour[3] = {bright ? 210.0 : 30.0, bright ? 230.0 : 25.0, bright ? 150.0 : 15.0};
        drawLine(image, x, y, x + length * std::cos(angle), y + length * std::sin(angle), colour, 0.8);
    }
    // The noise is added last, over every layer.
    addNoise(image, 2.0, random);
    return image;
}

RgbImage makeDetailScene(int width, int height, std::uint32_t seed)
{
    std::mt19937 random(seed);
    RgbImage image(width, height);
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.pixel(x, y);
            if (x < halfWidth && y < halfHeight) {  // paper for text
                pixel[0] = 235, pixel[1] = 232, pixel[2] = 225;
            } else if (x >= halfWidth && y < halfHeight) {  // brick wall: bricks of varying tone, grey mortar
                // Bricks are 9 rows tall and 22 columns wide, with odd rows shifted by 11 for a
                // running bond. Mortar lies on each row's first line and each brick's first
                // column.
                const int row = y / 9;
                const int column = (x + (row % 2) * 11) / 22;
                const bool mortar = y % 9 == 0 || (x + (row % 2) * 11) % 22 == 0;
                // std::fmod keeps the sign of its first argument, so the term lies in (-0.5, 0.5)
                // and tone lies in (0.6, 1.0). Each brick gets one tone, set by its row and
                // column.
                const double tone = 0.8 + 0.4 * std::fmod(std::sin(row * 12.9898 + column * 78.233) * 43758.5, 0.5);
                if (mortar)
                    pixel[0] = 170, pixel[1] = 165, pixel[2] = 160;
                else
                    pixel[0] = clampSample(150 * tone), pixel[1] = clampSample(70 * tone),
                    pixel[2] = clampSample(50 * tone);
            } else if (x < halfWidth) {  // woven fabric
                // The weave repeats about every 2π / 1.9 ≈ 3.3 pixels in each direction.
                const double weave = std::sin(x * 1.9) * std::sin(y * 1.9);
                pixel[0] = clampSample(90 + 50 * weave), pixel[1] = clampSample(60 + 30 * weave);
                pixel[2] = clampSample(130 + 60 * weave);
            } else {  // skin-toned ground for hair and highlights
                pixel[0] = clampSample(190 + 20 * std::sin(y * 0.02)), pixel[1] = 150, pixel[2] = 120;
            }
        }
    }
    // Text: short dark strokes, one and two pixels wide, laid out in lines of "letters".
    const double ink[3] = {20, 20, 30};
    // Text lines sit 14 rows apart and letter slots 7 columns apart. Each skipped slot leaves a
    // gap like a space.
    for (int line = 12; line < halfHeight - 12; line += 14)
        for (int letter = 8; letter < halfWidth - 10; letter += 7) {
            if (uniform(random, 0, 1) < 0.15)
                continue;
            // Each letter gets three strokes of up to 3 pixels across and 6 up or down.
            for (int stroke = 0; stroke < 3; ++stroke) {
                const double x = letter + uniform(random, 0, 5);
                const double y = line + uniform(random, 0, 8);
                drawLine(image, x, y, x + uniform(random, -3, 3), y + uniform(random, -6, 6), ink, 0.9);
            }
        }
    // Hair: long thin curves, dark and light, over the lower right quarter.
    for (int n = 0; n < width / 3; ++n) {
        double x = uniform(random, halfWidth, width);
        double y = uniform(random, halfHeight, height);
        // Angles of 1.2 to 1.9 radians point mostly downward, since y grows down. Each strand
        // makes 30 steps of 3 pixels, bending by up to 0.15 radians per step.
        double angle = uniform(random, 1.2, 1.9);
        const bool light = uniform(random, 0, 1) < 0.3;
        const double colour[3] = {light ? 250.0 : 50.0, light ? 235.0 : 35.0, light ? 200.0 : 25.0};
        for (int step = 0; step < 30; ++step) {
            const double nx = x + 3 * std::cos(angle);
            const double ny = y + 3 * std::sin(angle);
            drawLine(image, x, y, nx, ny, colour, 0.7);
            x = nx, y = ny, angle += uniform(random, -0.15, 0.15);
        }
    }
    // Specular highlights: small bright spots of lens-blur size on every part.
    const double white[3] = {1, 1, 1};
    // One spot per 5,000 pixels, placed anywhere at least 5 pixels from the edges.
    for (int n = 0; n < width * height / 5000; ++n)
        addGaussianSpot(image, uniform(random, 5, width - 5), uniform(random, 5, height - 5), uniform(random, 0.7, 1.5),
                        uniform(random, 60, 200), white);
    addNoise(image, 1.5, random);
    return image;
}

StarField makeStarField(int width, int height, int starCount, std::uint32_t seed)
{
    std::mt19937 random(seed);
    StarField field;
    RgbImage& sky = field.background;
    sky = RgbImage(width, height);
    // Sky glow rising to one corner, a faint band of nebula texture across it.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The glow runs from 0 at the top-left corner up to nearly 30 at the bottom-right
            // corner.
            const double glow = 30.0 * (x + y) / (width + height);
            const double nebula =
                8 * std::max(0.0, std::sin(x * 0.004 + y * 0.003) * std::sin(x * 0.031) * std::cos(y * 0.027) +
                                      0.5 * std::sin(x * 0.11 + y * 0.07));
            std::uint8_t* pixel = sky.pixel(x, y);
            pixel[0] = clampSample(12 + glow + nebula);
            pixel[1] = clampSample(14 + glow * 0.8 + 0.6 * nebula);
            pixel[2] = clampSample(22 + glow * 0.6 + nebula);
        }
    addNoise(sky, 2.5, random);
    // The copy is taken after the noise, so background and image differ only by the stars added
    // below. scoreStars relies on this difference.
    field.image = sky;
    for (int n = 0; n < starCount; ++n) {
        // Centres stay at least 10 pixels from the edges, so scoreStars' 3x3 window around each
        // rounded centre stays inside the image.
        const double cx = uniform(random, 10, width - 10);
        const double cy = uniform(random, 10, height - 10);
        const double tint[3] = {uniform(random, 0.8, 1.0), uniform(random, 0.85, 1.0), uniform(random, 0.8, 1.0)};
        addGaussianSpot(field.image, cx, cy, uniform(random, 0.6, 1.2), uniform(random, 60, 220), tint);
        // The centre is rounded to the pixel grid for use as a point of interest.
        field.stars.push_back({static_cast<int>(std::lround(cx)), static_cast<int>(std::lround(cy))});
    }
    return field;
}

double RepairScore::percentOfDefectPixels(std::int64_t count) const
{
    // With no defect pixels this reports 100 rather than dividing by zero.
    return defectPixels > 0 ? 100.0 * count / defectPixels : 100.0;
}

double RepairScore::perMillionElsewhere(std::int64_t count) const
{
    // With no pixels elsewhere this reports 0.
    return pixelsElsewhere > 0 ? 1e6 * count / pixelsElsewhere : 0.0;
}

// Sums the pixel counts of two scores. starPeakKept and weakestStarPeak are not combined here.
void RepairScore::add(const RepairScore& other)
{
    defectPixels += other.defectPixels;
    defectPixelsFixed += other.defectPixelsFixed;
    defectPixelsWithinTenLevels += other.defectPixelsWithinTenLevels;
    changedElsewhere += other.changedElsewhere;
    pixelsElsewhere += other.pixelsElsewhere;
    changedNearDefects += other.changedNearDefects;
    changedForTheWorse += other.changedForTheWorse;
}

int largestChannelDifference(const std::uint8_t* a, const std::uint8_t* b)
{
    // The error of a pixel is its largest absolute difference over the three channels.
    int largest = 0;
    for (int channel = 0; channel < 3; ++channel)
        largest = std::max(largest, std::abs(a[channel] - b[channel]));
    return largest;
}

bool isFixedPixel(int errorBefore, int errorAfter)
{
    // A pixel counts as fixed if it ends within 12 levels, or if its error at least halved. For
    // example, 200 → 90 is fixed, but 20 → 15 is not, because 15 > 12 and 30 > 20.
    return errorAfter <= 12 || 2 * errorAfter <= errorBefore;
}

// ceiling is the reference picture, painted is the input to the repair, and repaired is its
// output. On defect pixels, errors are measured against ceiling. Everywhere else outside the
// defects' own neighbourhoods, the score counts pixels the repair moved by more than 10 from
// painted. It also records how many of those lie near a defect and how many ended further from
// ceiling than before.
RepairScore scoreRepair(const RgbImage& ceiling, const RgbImage& painted, const RgbImage& repaired,
                        const std::vector<Defect>& defects)
{
    RepairScore score;
    // Pixels within 2 of a defect are its own neighbourhood, where a repair may and should act;
    // those a little further out may still carry its JPEG ringing.
    enum : std::uint8_t { kFar, kInDefectBlock, kOwnNeighbourhood };
    std::vector<std::uint8_t> nearness(static_cast<std::size_t>(ceiling.width) * ceiling.height, kFar);
    // Marks the defect's rectangle grown by reach on every side and clipped to the image.
    auto markAround = [&](const Defect& defect, int reach, std::uint8_t mark) {
        for (int y = std::max(0, defect.y - reach); y < std::min(ceiling.height, defect.y + defect.height + reach); ++y)
            for (int x = std::max(0, defect.x - reach); x < std::min(ceiling.width, defect.x + defect.width + reach);
                 ++x) {
                std::uint8_t& value = nearness[static_cast<std::size_t>(y) * ceiling.width + x];
                value = std::max(value, mark);
            }
    };
    for (const Defect& defect : defects) {
        for (int y = defect.y; y < defect.y + defect.height; ++y)
            for (int x = defect.x; x < defect.x + defect.width; ++x) {
                ++score.defectPixels;
                const int errorAfter = largestChannelDifference(repaired.pixel(x, y), ceiling.pixel(x, y));
                if (isFixedPixel(largestChannelDifference(painted.pixel(x, y), ceiling.pixel(x, y)), errorAfter))
                    ++score.defectPixelsFixed;
                // The bool adds 1 when the repaired pixel ends within 10 levels of the reference.
                score.defectPixelsWithinTenLevels += errorAfter <= 10;
            }
        // Because marks combine by maximum, the order of these two calls does not matter.
        markAround(defect, 2, kOwnNeighbourhood);
        markAround(defect, kDefectBlockReach, kInDefectBlock);
    }
    for (int y = 0; y < ceiling.height; ++y)
        for (int x = 0; x < ceiling.width; ++x) {
            const std::uint8_t near = nearness[static_cast<std::size_t>(y) * ceiling.width + x];
            // Defect pixels and their 2-pixel ring are left out here, neither counted nor
            // penalised.
            if (near == kOwnNeighbourhood)
                continue;
            ++score.pixelsElsewhere;
            // A change is measured against the painted input, not the reference.
            if (largestChannelDifference(repaired.pixel(x, y), painted.pixel(x, y)) > 10) {
                ++score.changedElsewhere;
                score.changedNearDefects += near == kInDefectBlock;
                const int errorAfter = largestChannelDifference(repaired.pixel(x, y), ceiling.pixel(x, y));
                // Worse means more than 10 levels off the reference and further off than the
                // painted input was.
                score.changedForTheWorse +=
                    errorAfter > 10 && errorAfter > largestChannelDifference(painted.pixel(x, y), ceiling.pixel(x, y));
            }
        }
    return score;
}

void scoreStars(const RgbImage& ceiling, const RgbImage& repaired, const RgbImage& background,
                const std::vector<PointOfInterest>& stars, RepairScore& score)
{
    // The brightest luma rise over the star-free background within the 3x3 window at the star's
    // rounded centre.
    auto peakAbove = [&](const RgbImage& image, PointOfInterest star) {
        double peak = 0;
        for (int y = star.y - 1; y <= star.y + 1; ++y)
            for (int x = star.x - 1; x <= star.x + 1; ++x)
                peak = std::max(peak, luma(image.pixel(x, y)) - luma(background.pixel(x, y)));
        return peak;
    };
    double sum = 0;
    // A large start value, so that the first measured star sets the minimum.
    double weakest = 1e9;
    int counted = 0;
    for (const PointOfInterest& star : stars) {
        const double reference = peakAbove(ceiling, star);
        if (reference < 10)  // too faint to measure against the noise
            continue;
        // The share of the reference peak the repair kept, capped at 1 so that a brightened star
        // cannot hide a dimmed one. For example, 60 over a reference of 80 gives 0.75.
        const double kept = std::min(1.0, peakAbove(repaired, star) / reference);
        sum += kept;
        weakest = std::min(weakest, kept);
        ++counted;
    }
    // With no measurable stars, both star fields of the score are left as they were.
    if (counted > 0) {
        score.starPeakKept = 100.0 * sum / counted;
        score.weakestStarPeak = 100.0 * weakest;
    }
}

}  // namespace quality
