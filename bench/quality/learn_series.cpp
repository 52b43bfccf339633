// Measures how well a pixel map learned from a series of photographs finds and repairs the defects
// that the series shares.
//
//   learn_series --engine FLECKFIX --work DIR [--fixtures DIR] [--seed N] [--algorithm N] [--true-map GROWTH]
//
// Makes 8 scenes of 600 x 400 from crops of the bundled photographs, each with 20 point lights of
// its own (Gaussian, sigma 0.6-1.5), paints the same 300 sensor defects into all of them (white and
// one-channel colour, single pixels and 2 x 2 blocks, raised by 50-200 levels), and writes each
// scene with and without the defects as JPEG at quality 92, 4:2:0. It then learns a map from the
// defective scenes with "fleckfix -l", repairs every scene with "-r" and that map (interpolation
// -a3, the default, unless --algorithm says otherwise; BMP output), and prints, for all defect
// pixels and separately for the white and the one-channel ones:
//   - the share of the defect pixels standing out (more than 10 levels above the clean scene) in
//     at least 3 scenes that the map covers, and the share of its blocks that hold no defect pixel;
//   - the share of standing-out defect pixels that the repair brings within 10 levels of the clean
//     scene, and the pixels 3 or more pixels from every defect that the repair changes by more
//     than 10 levels, per million;
//   - the pixels 1 or 2 pixels from a defect (its halo) more than 10 levels from the clean scene,
//     before and after the repair;
//   - the time and peak memory of the learning run.
// With --true-map the scenes are repaired with the exact defect blocks, grown by GROWTH pixels on
// every side, instead of a learned map: the best that map repair can do.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench_process.h"
#include "common/image_rows.h"
#include "imagefiles/jpeg_input.h"

namespace {

constexpr int kSceneWidth = 600;
constexpr int kSceneHeight = 400;
constexpr int kDefectCount = 300;
constexpr int kLightsPerScene = 20;
constexpr int kVisibleLevels = 10;  // a difference above this stands out
constexpr int kDistantPixels = 3;   // "elsewhere": at least this far from every defect pixel

const char* const kSceneSources[] = {
    "exif-org_canon-ixus.jpg", "exif-org_fujifilm-dx10.jpg", "exif-org_nikon-e950.jpg", "exif-org_sony-d700.jpg",
    "gps_DSCN0010.jpg",        "hdr_canon_hdr_NO.jpg",       "mobile_jolla.jpg",        "tests_36-memory_error.jpg",
};
constexpr int kSceneCount = static_cast<int>(sizeof kSceneSources / sizeof kSceneSources[0]);

struct Defect {
    int x = 0;
    int y = 0;
    int size = 1;      // 1 or 2 (a 2 x 2 block)
    int channel = -1;  // -1 for all three
    int raise = 0;
};

ImageRows centreCrop(const ImageRows& photo)
{
    if (photo.width() < kSceneWidth || photo.height() < kSceneHeight)
        fail("a scene source is smaller than a scene");
    ImageRows crop(kSceneWidth, kSceneHeight);
    const int left = (photo.width() - kSceneWidth) / 2;
    const int top = (photo.height() - kSceneHeight) / 2;
    for (int y = 0; y < kSceneHeight; ++y)
        std::copy_n(photo.pixel(left, top + y), crop.rowSize(), crop.row(y));
    return crop;
}

void addLights(ImageRows& scene, std::mt19937& random)
{
    std::uniform_int_distribution<int> column(8, kSceneWidth - 9);
    std::uniform_int_distribution<int> row(8, kSceneHeight - 9);
    std::uniform_real_distribution<double> sigma(0.6, 1.5);
    std::uniform_real_distribution<double> peak(100, 255);
    std::uniform_real_distribution<double> tint(0.7, 1.0);
    for (int light = 0; light < kLightsPerScene; ++light) {
        const int cx = column(random);
        const int cy = row(random);
        const double s = sigma(random);
        const double height = peak(random);
        const double tints[3] = {tint(random), tint(random), tint(random)};
        for (int y = cy - 5; y <= cy + 5; ++y)
            for (int x = cx - 5; x <= cx + 5; ++x) {
                const double weight = std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s));
                for (int c = 0; c < 3; ++c) {
                    std::uint8_t& sample = scene.pixel(x, y)[c];
                    sample = static_cast<std::uint8_t>(std::min(255.0, sample + height * tints[c] * weight));
                }
            }
    }
}

std::vector<Defect> makeDefects(std::mt19937& random)
{
    std::uniform_int_distribution<int> column(8, kSceneWidth - 10);
    std::uniform_int_distribution<int> row(8, kSceneHeight - 10);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> channel(0, 2);
    std::uniform_int_distribution<int> raise(50, 200);
    std::vector<Defect> defects;
    while (static_cast<int>(defects.size()) < kDefectCount) {
        Defect defect;
        defect.x = column(random);
        defect.y = row(random);
        const int k = kind(random);
        defect.size = k < 70 ? 1 : 2;
        defect.channel = (k < 40 || (k >= 70 && k < 85)) ? -1 : channel(random);
        defect.raise = raise(random);
        // Apart from each other, so that every defect is judged on its own.
        const bool crowded = std::any_of(defects.begin(), defects.end(), [&](const Defect& other) {
            return std::abs(other.x - defect.x) < 6 && std::abs(other.y - defect.y) < 6;
        });
        if (!crowded)
            defects.push_back(defect);
    }
    return defects;
}

template <typename Visit>
void forEachDefectPixel(const Defect& defect, Visit&& visit)
{
    for (int dy = 0; dy < defect.size; ++dy)
        for (int dx = 0; dx < defect.size; ++dx)
            visit(defect.x + dx, defect.y + dy);
}

void paintDefects(ImageRows& scene, const std::vector<Defect>& defects)
{
    for (const Defect& defect : defects)
        forEachDefectPixel(defect, [&](int x, int y) {
            for (int c = 0; c < 3; ++c)
                if (defect.channel < 0 || defect.channel == c)
                    scene.pixel(x, y)[c] = static_cast<std::uint8_t>(std::min(255, scene.pixel(x, y)[c] + defect.raise));
        });
}

// Quality 92 with the library's default sampling, 4:2:0.
void writeJpeg(const std::filesystem::path& path, const ImageRows& rgb)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        fail("cannot write " + path.string());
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
    jpeg_set_quality(&encoder, 92, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.row(static_cast<int>(encoder.next_scanline)));
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    if (std::fclose(file) != 0)
        fail("cannot write " + path.string());
}

// With chroma upsampling as the engine decodes for BMP output.
ImageRows decode(const std::filesystem::path& path)
{
    return loadSecondImage(path.string(), true).rows;
}

// A 24-bit bottom-up BMP file as the engine writes it.
ImageRows readBmp(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        fail("cannot read " + path.string());
    std::vector<std::uint8_t> bytes;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    auto readInt32 = [&](std::size_t at) {
        return static_cast<int>(bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | bytes.at(at + 3) << 24);
    };
    const std::size_t dataOffset = static_cast<std::size_t>(readInt32(10));
    const int width = readInt32(18);
    const int height = readInt32(22);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    ImageRows image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = dataOffset + static_cast<std::size_t>(height - 1 - y) * stride + 3 * static_cast<std::size_t>(x);
            std::uint8_t* pixel = image.pixel(x, y);
            pixel[0] = bytes.at(at + 2);
            pixel[1] = bytes.at(at + 1);
            pixel[2] = bytes.at(at);
        }
    return image;
}

int largestDifference(const ImageRows& a, const ImageRows& b, int x, int y)
{
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return largest;
}

struct Block {
    int x1, y1, x2, y2;
};

std::vector<Block> readMapBlocks(const std::filesystem::path& path)
{
    std::vector<Block> blocks;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        fail("no map at " + path.string());
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        Block block{};
        int radius = 0;
        if (std::sscanf(line, "%d|%d|%d|%d|%d", &block.x1, &block.y1, &block.x2, &block.y2, &radius) == 5)
            blocks.push_back(block);
    }
    std::fclose(file);
    return blocks;
}

void writeTrueMap(const std::filesystem::path& path, const std::vector<Defect>& defects, int growth)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        fail("cannot write " + path.string());
    for (const Defect& d : defects)
        std::fprintf(file, "%d|%d|%d|%d|%d\n", d.x - growth, d.y - growth, d.x + d.size - 1 + growth,
                     d.y + d.size - 1 + growth, growth + d.size);
    std::fclose(file);
}

double percent(long long part, long long whole)
{
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// A count of white and of one-channel defect pixels.
struct Tally {
    long long white = 0;
    long long colored = 0;

    void add(bool isColored, bool counts)
    {
        if (counts)
            ++(isColored ? colored : white);
    }

    // "all | white | one-channel" as shares of `whole`.
    std::string sharesOf(const Tally& whole) const
    {
        char text[160];
        std::snprintf(text, sizeof text, "%.1f%% (%lld of %lld) | %.1f%% | %.1f%%", percent(white + colored, whole.white + whole.colored),
                      white + colored, whole.white + whole.colored, percent(white, whole.white),
                      percent(colored, whole.colored));
        return text;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::string engine;
    std::filesystem::path work;
    std::filesystem::path fixtures = FLECKFIX_FIXTURES_DIR;
    unsigned seed = 1;
    int trueMapGrowth = -1;
    int algorithm = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--engine")
            engine = argv[i + 1];
        else if (name == "--work")
            work = argv[i + 1];
        else if (name == "--fixtures")
            fixtures = argv[i + 1];
        else if (name == "--algorithm")
            algorithm = std::stoi(argv[i + 1]);
        else if (name == "--true-map")
            trueMapGrowth = std::stoi(argv[i + 1]);
        else if (name == "--seed")
            seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
        else
            fail("unknown argument " + name);
    }
    if (engine.empty() || work.empty())
        fail("usage: learn_series --engine FLECKFIX --work DIR [--fixtures DIR] [--seed N] [--algorithm N] "
             "[--true-map GROWTH]");
    std::filesystem::create_directories(work);

    std::mt19937 random(seed);
    const std::vector<Defect> defects = makeDefects(random);
    std::vector<std::string> learnCommand = {engine, "-v0", "-l" + (work / "learned.map").string()};
    for (int k = 0; k < kSceneCount; ++k) {
        ImageRows scene = centreCrop(decode(fixtures / kSceneSources[k]));
        addLights(scene, random);
        writeJpeg(work / ("clean-" + std::to_string(k) + ".jpg"), scene);
        paintDefects(scene, defects);
        writeJpeg(work / ("scene-" + std::to_string(k) + ".jpg"), scene);
        learnCommand.push_back((work / ("scene-" + std::to_string(k) + ".jpg")).string());
    }

    Measurement learning;
    if (trueMapGrowth >= 0)
        writeTrueMap(work / "learned.map", defects, trueMapGrowth);
    else
        learning = runCommand(learnCommand);
    const std::vector<Block> blocks = readMapBlocks(work / "learned.map");
    // BMP output, so that what is measured is the repair and not a second JPEG coding.
    for (int k = 0; k < kSceneCount; ++k)
        runCommand({engine, "-v0", "-o1", "-a" + std::to_string(algorithm), "-r" + (work / "learned.map").string(),
                    (work / ("scene-" + std::to_string(k) + ".jpg")).string(),
                    (work / ("repaired-" + std::to_string(k) + ".bmp")).string()});

    // Defect pixels, and the pixels near them that do not count as "elsewhere".
    std::vector<std::uint8_t> isDefect(kSceneWidth * kSceneHeight, 0);
    std::vector<std::uint8_t> isNear(kSceneWidth * kSceneHeight, 0);
    std::vector<std::pair<int, int>> defectPixels;
    std::vector<bool> isColored;  // per defect pixel: a one-channel defect
    for (const Defect& defect : defects)
        forEachDefectPixel(defect, [&](int x, int y) {
            defectPixels.emplace_back(x, y);
            isColored.push_back(defect.channel >= 0);
            isDefect[static_cast<std::size_t>(y * kSceneWidth + x)] = 1;
            for (int j = y - kDistantPixels + 1; j < y + kDistantPixels; ++j)
                for (int i = x - kDistantPixels + 1; i < x + kDistantPixels; ++i)
                    isNear[static_cast<std::size_t>(j * kSceneWidth + i)] = 1;
        });

    // Counts of [white, one-channel] defect pixels.
    std::vector<int> scenesShowing(defectPixels.size(), 0);
    Tally showings, fixedShowings;
    long long elsewhere = 0, changedElsewhere = 0, haloBefore = 0, haloAfter = 0;
    for (int k = 0; k < kSceneCount; ++k) {
        const ImageRows clean = decode(work / ("clean-" + std::to_string(k) + ".jpg"));
        const ImageRows scene = decode(work / ("scene-" + std::to_string(k) + ".jpg"));
        const ImageRows repaired = readBmp(work / ("repaired-" + std::to_string(k) + ".bmp"));
        for (std::size_t d = 0; d < defectPixels.size(); ++d) {
            const auto [x, y] = defectPixels[d];
            if (largestDifference(scene, clean, x, y) <= kVisibleLevels)
                continue;
            ++scenesShowing[d];
            showings.add(isColored[d], true);
            fixedShowings.add(isColored[d], largestDifference(repaired, clean, x, y) <= kVisibleLevels);
        }
        for (int y = 0; y < kSceneHeight; ++y)
            for (int x = 0; x < kSceneWidth; ++x) {
                if (isNear[static_cast<std::size_t>(y * kSceneWidth + x)]) {
                    if (!isDefect[static_cast<std::size_t>(y * kSceneWidth + x)]) {
                        haloBefore += largestDifference(scene, clean, x, y) > kVisibleLevels ? 1 : 0;
                        haloAfter += largestDifference(repaired, clean, x, y) > kVisibleLevels ? 1 : 0;
                    }
                    continue;
                }
                ++elsewhere;
                changedElsewhere += largestDifference(repaired, scene, x, y) > kVisibleLevels ? 1 : 0;
            }
    }

    auto covered = [&](int x, int y) {
        return std::any_of(blocks.begin(), blocks.end(),
                           [&](const Block& b) { return b.x1 <= x && x <= b.x2 && b.y1 <= y && y <= b.y2; });
    };
    Tally shared, sharedInMap;
    for (std::size_t d = 0; d < defectPixels.size(); ++d) {
        if (scenesShowing[d] < 3)
            continue;
        shared.add(isColored[d], true);
        sharedInMap.add(isColored[d], covered(defectPixels[d].first, defectPixels[d].second));
    }
    const long long emptyBlocks = std::count_if(blocks.begin(), blocks.end(), [&](const Block& b) {
        for (int y = std::max(0, b.y1); y <= std::min(kSceneHeight - 1, b.y2); ++y)
            for (int x = std::max(0, b.x1); x <= std::min(kSceneWidth - 1, b.x2); ++x)
                if (isDefect[static_cast<std::size_t>(y * kSceneWidth + x)])
                    return false;
        return true;
    });

    std::printf("%s from %d scenes of %d x %d: %d defects (%zu pixels), %d lights per scene, seed %u; repair -a%d\n\n",
                trueMapGrowth >= 0 ? "Exact map" : "Learned map", kSceneCount, kSceneWidth, kSceneHeight, kDefectCount,
                defectPixels.size(), kLightsPerScene, seed, algorithm);
    std::printf("| measure | all | white | one-channel | target |\n|---|---:|---:|---:|---:|\n");
    std::printf("| defect pixels standing out in >= 3 scenes that the map holds | %s | >= 98%% |\n",
                sharedInMap.sharesOf(shared).c_str());
    std::printf("| standing-out defect pixels fixed | %s | >= 90%% |\n", fixedShowings.sharesOf(showings).c_str());
    std::printf("| halo pixels (1-2 px from a defect) more than 10 levels from the clean scene, before and after "
                "| %lld, %lld | | | |\n",
                haloBefore, haloAfter);
    std::printf("| map blocks without a defect pixel | %.1f%% (%lld of %zu) | | | <= 2%% |\n",
                percent(emptyBlocks, static_cast<long long>(blocks.size())), emptyBlocks, blocks.size());
    std::printf("| pixels changed elsewhere, per million | %.1f | | | <= 50 |\n",
                1e6 * static_cast<double>(changedElsewhere) / static_cast<double>(elsewhere));
    if (trueMapGrowth < 0)
        std::printf("| learning run: time, peak memory | %.2f s, %ld MB | | | |\n", learning.seconds,
                    learning.peakKilobytes / 1024);
    return 0;
}
