// Measures how well a pixel map learned from a series of photographs finds and repairs the defects
// that the series shares.
//
//   learn_series --engine FLECKFIX --work DIR [--fixtures DIR] [--seed N]
//
// Makes 8 scenes of 600 x 400 from crops of the bundled photographs, each with 20 point lights of
// its own (Gaussian, sigma 0.6-1.5), paints the same 300 sensor defects into all of them (white and
// one-channel colour, single pixels and 2 x 2 blocks, raised by 50-200 levels), and writes each
// scene with and without the defects as JPEG at quality 92, 4:2:0. It then learns a map from the
// defective scenes with "fleckfix -l", repairs every scene with "-r" and that map, and prints:
//   - the share of the defect pixels standing out (more than 10 levels above the clean scene) in
//     at least 3 scenes that the map covers, and the share of its blocks that hold no defect pixel;
//   - the share of standing-out defect pixels that the repair brings within 10 levels of the clean
//     scene, and the pixels 3 or more pixels from every defect that the repair leaves more than
//     10 levels from the clean scene, per million;
//   - the time and peak memory of the learning run.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench_process.h"
#include "imagefiles/image_rows.h"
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

ImageRows decode(const std::filesystem::path& path)
{
    return loadSecondImage(path.string(), false).rows;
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

double percent(long long part, long long whole)
{
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string engine;
    std::filesystem::path work;
    std::filesystem::path fixtures = FLECKFIX_FIXTURES_DIR;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--engine")
            engine = argv[i + 1];
        else if (name == "--work")
            work = argv[i + 1];
        else if (name == "--fixtures")
            fixtures = argv[i + 1];
        else if (name == "--seed")
            seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
        else
            fail("unknown argument " + name);
    }
    if (engine.empty() || work.empty())
        fail("usage: learn_series --engine FLECKFIX --work DIR [--fixtures DIR] [--seed N]");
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

    const Measurement learning = runCommand(learnCommand);
    const std::vector<Block> blocks = readMapBlocks(work / "learned.map");
    for (int k = 0; k < kSceneCount; ++k)
        runCommand({engine, "-v0", "-r" + (work / "learned.map").string(),
                    (work / ("scene-" + std::to_string(k) + ".jpg")).string(),
                    (work / ("repaired-" + std::to_string(k) + ".jpg")).string()});

    // Defect pixels, and the pixels near them that do not count as "elsewhere".
    std::vector<std::uint8_t> isDefect(kSceneWidth * kSceneHeight, 0);
    std::vector<std::uint8_t> isNear(kSceneWidth * kSceneHeight, 0);
    std::vector<std::pair<int, int>> defectPixels;
    for (const Defect& defect : defects)
        forEachDefectPixel(defect, [&](int x, int y) {
            defectPixels.emplace_back(x, y);
            isDefect[static_cast<std::size_t>(y * kSceneWidth + x)] = 1;
            for (int j = y - kDistantPixels + 1; j < y + kDistantPixels; ++j)
                for (int i = x - kDistantPixels + 1; i < x + kDistantPixels; ++i)
                    isNear[static_cast<std::size_t>(j * kSceneWidth + i)] = 1;
        });

    std::vector<int> scenesShowing(defectPixels.size(), 0);
    long long showings = 0, fixedShowings = 0, elsewhere = 0, changedElsewhere = 0, encodedElsewhere = 0;
    for (int k = 0; k < kSceneCount; ++k) {
        const ImageRows clean = decode(work / ("clean-" + std::to_string(k) + ".jpg"));
        const ImageRows scene = decode(work / ("scene-" + std::to_string(k) + ".jpg"));
        const ImageRows repaired = decode(work / ("repaired-" + std::to_string(k) + ".jpg"));
        for (std::size_t d = 0; d < defectPixels.size(); ++d) {
            const auto [x, y] = defectPixels[d];
            if (largestDifference(scene, clean, x, y) <= kVisibleLevels)
                continue;
            ++scenesShowing[d];
            ++showings;
            fixedShowings += largestDifference(repaired, clean, x, y) <= kVisibleLevels ? 1 : 0;
        }
        for (int y = 0; y < kSceneHeight; ++y)
            for (int x = 0; x < kSceneWidth; ++x) {
                if (isNear[static_cast<std::size_t>(y * kSceneWidth + x)])
                    continue;
                ++elsewhere;
                changedElsewhere += largestDifference(repaired, clean, x, y) > kVisibleLevels ? 1 : 0;
                encodedElsewhere += largestDifference(scene, clean, x, y) > kVisibleLevels ? 1 : 0;
            }
    }

    auto covered = [&](int x, int y) {
        return std::any_of(blocks.begin(), blocks.end(),
                           [&](const Block& b) { return b.x1 <= x && x <= b.x2 && b.y1 <= y && y <= b.y2; });
    };
    long long shared = 0, sharedInMap = 0;
    for (std::size_t d = 0; d < defectPixels.size(); ++d) {
        if (scenesShowing[d] < 3)
            continue;
        ++shared;
        sharedInMap += covered(defectPixels[d].first, defectPixels[d].second) ? 1 : 0;
    }
    const long long emptyBlocks = std::count_if(blocks.begin(), blocks.end(), [&](const Block& b) {
        for (int y = std::max(0, b.y1); y <= std::min(kSceneHeight - 1, b.y2); ++y)
            for (int x = std::max(0, b.x1); x <= std::min(kSceneWidth - 1, b.x2); ++x)
                if (isDefect[static_cast<std::size_t>(y * kSceneWidth + x)])
                    return false;
        return true;
    });

    std::printf("Learned map from %d scenes of %d x %d, %d defects (%zu pixels), %d lights per scene, seed %u\n",
                kSceneCount, kSceneWidth, kSceneHeight, kDefectCount, defectPixels.size(), kLightsPerScene, seed);
    std::printf("| measure | value | target |\n|---|---:|---:|\n");
    std::printf("| defect pixels standing out in >= 3 scenes that the map holds | %.1f%% (%lld of %lld) | >= 98%% |\n",
                percent(sharedInMap, shared), sharedInMap, shared);
    std::printf("| map blocks without a defect pixel | %.1f%% (%lld of %zu) | <= 2%% |\n", percent(emptyBlocks,
                static_cast<long long>(blocks.size())), emptyBlocks, blocks.size());
    std::printf("| standing-out defect pixels fixed by -r | %.1f%% (%lld of %lld) | >= 90%% |\n",
                percent(fixedShowings, showings), fixedShowings, showings);
    std::printf("| pixels changed elsewhere, per million | %.1f | <= 50 |\n",
                1e6 * static_cast<double>(changedElsewhere) / static_cast<double>(elsewhere));
    std::printf("| (for scale: differing elsewhere before the repair, per million) | %.1f | |\n",
                1e6 * static_cast<double>(encodedElsewhere) / static_cast<double>(elsewhere));
    std::printf("| learning run: time, peak memory | %.2f s, %ld MB | |\n", learning.seconds,
                learning.peakKilobytes / 1024);
    return 0;
}
