// Measures how well a pixel map learned from a series of photographs finds and repairs the defects
// that the series shares.
//
//   learn_series --engine FLECKFIX --work DIR [--fixtures DIR] [--seed N] [--learn "SWITCHES"]
//                [--repair "SWITCHES"] [--true-map GROWTH] [--scenes bundled|large] [--lowest-level N]
//                [--misses]
//
// Makes 8 scenes of 600 x 400 from crops of the bundled photographs (--scenes: mostly whole pictures
// of small older cameras, or parts of the larger photographs), each with 20 point lights of
// its own (Gaussian, sigma 0.6-1.5), paints the same 300 sensor defects into all of them (white and
// one-channel colour, single pixels and 2 x 2 blocks, raised to levels of 160-255, so that bright
// parts of a scene hide them) and writes each as JPEG at quality 92, 4:2:0. It learns a map from
// them with "fleckfix -l" (plus the --learn SWITCHES), repairs every scene with "-r" and that map
// (plus the --repair SWITCHES), once with BMP and once with JPEG output, and prints, for all defect
// pixels and for the white and the one-channel ones:
//   - the share of the defect pixels standing out (more than 10 levels off the clean scene) in at
//     least 3 scenes that the map holds, and the share of its blocks that hold no defect pixel;
//   - the share of the defect pixels that the repair fixes and the pixels elsewhere that it
//     changes, per million, and how many of those lie within kDefectBlockReach of a defect (its
//     JPEG ringing, which a JPEG output loses with it), scored as the quality table scores them
//     (scoreRepair);
//   - the time and peak memory of the learning run.
// With --true-map the scenes are repaired with the exact defect blocks, grown by GROWTH pixels on
// every side, instead of a learned map (and repaired as one): the best that map repair can do.
// --lowest-level sets the least level a defect is raised to (160 by default, 255 for saturated hot
// pixels only). --misses lists on standard error each defect pixel standing out in enough scenes
// that the map misses.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_process.h"
#include "common/pixel_map_entry.h"
#include "maps/map_learning.h"
#include "maps/pixel_map.h"
#include "quality_scenes.h"

using namespace quality;

namespace {

constexpr int kSceneWidth = 600;
constexpr int kSceneHeight = 400;
constexpr int kSingleDefects = 240;
constexpr int kBlockDefects = 60;
constexpr int kLightsPerScene = 20;
constexpr int kStandingOut = 10;  // levels off the clean scene
constexpr int kLeastShowings = 3;

// A scene: a crop of kSceneWidth x kSceneHeight from a bundled photograph, its left and top edges
// at `across` and `down` of the room the photograph leaves around it.
struct SceneSource {
    const char* photograph;
    double across;
    double down;
};
constexpr int kSceneCount = 8;
using SceneSources = std::array<SceneSource, kSceneCount>;

// Mostly whole pictures of small, sharp older cameras, where detail fills every pixel.
constexpr SceneSources kBundledScenes = {{{"exif-org_canon-ixus.jpg", 0.5, 0.5},
                                          {"exif-org_fujifilm-dx10.jpg", 0.5, 0.5},
                                          {"exif-org_nikon-e950.jpg", 0.5, 0.5},
                                          {"exif-org_sony-d700.jpg", 0.5, 0.5},
                                          {"gps_DSCN0010.jpg", 0.5, 0.5},
                                          {"hdr_canon_hdr_NO.jpg", 0.5, 0.5},
                                          {"mobile_jolla.jpg", 0.5, 0.5},
                                          {"tests_36-memory_error.jpg", 0.5, 0.5}}};
// Parts of the bundled photographs of 2 to 8 megapixels, whose detail spans several pixels, as a
// present-day camera's does.
constexpr SceneSources kLargeScenes = {{{"mobile_jolla.jpg", 0.2, 0.3},
                                        {"mobile_jolla.jpg", 0.5, 0.7},
                                        {"mobile_jolla.jpg", 0.8, 0.2},
                                        {"hdr_canon_hdr_NO.jpg", 0.25, 0.6},
                                        {"hdr_canon_hdr_NO.jpg", 0.75, 0.35},
                                        {"tests_36-memory_error.jpg", 0.3, 0.3},
                                        {"tests_36-memory_error.jpg", 0.7, 0.7},
                                        {"exif-org_fujifilm-dx10.jpg", 0.5, 0.5}}};

const JpegSettings kSceneJpeg{92, Sampling::S420};

RgbImage cropScene(const RgbImage& photo, const SceneSource& source)
{
    if (photo.width < kSceneWidth || photo.height < kSceneHeight)
        fail("a scene source is smaller than a scene");
    RgbImage crop(kSceneWidth, kSceneHeight);
    const auto left = static_cast<int>((photo.width - kSceneWidth) * source.across);
    const auto top = static_cast<int>((photo.height - kSceneHeight) * source.down);
    for (int y = 0; y < kSceneHeight; ++y)
        std::copy_n(photo.pixel(left, top + y), 3 * kSceneWidth, crop.pixel(0, y));
    return crop;
}

void addLights(RgbImage& scene, std::mt19937& random)
{
    std::uniform_real_distribution<double> column(8, kSceneWidth - 9);
    std::uniform_real_distribution<double> row(8, kSceneHeight - 9);
    std::uniform_real_distribution<double> sigma(0.6, 1.5);
    std::uniform_real_distribution<double> peak(100, 255);
    std::uniform_real_distribution<double> tint(0.7, 1.0);
    for (int light = 0; light < kLightsPerScene; ++light) {
        const double cx = column(random);
        const double cy = row(random);
        const double s = sigma(random);
        const double height = peak(random);
        const double tints[3] = {tint(random), tint(random), tint(random)};
        addGaussianSpot(scene, cx, cy, s, height, tints);
    }
}

// The scenes as the engine reads them and as scored: clean and painted, both through the encoder.
struct Series {
    std::vector<Defect> defects;
    std::vector<RgbImage> ceilings;
    std::vector<RgbImage> painted;
    std::vector<std::string> files;
};

Series makeSeries(const SceneSources& sources, const std::filesystem::path& fixtures, const std::filesystem::path& work,
                  unsigned seed, int lowestLevel)
{
    std::mt19937 random(seed);
    Series series;
    PaintSettings paint;
    paint.lowestLevel = lowestLevel;
    paint.defectCount = kSingleDefects;
    paint.blockCount = kBlockDefects;
    RgbImage unused(kSceneWidth, kSceneHeight);
    series.defects = paintDefects(unused, paint, random);
    for (int k = 0; k < kSceneCount; ++k) {
        RgbImage scene = cropScene(decodeJpeg(readFile((fixtures / sources[k].photograph).string())), sources[k]);
        addLights(scene, random);
        series.ceilings.push_back(decodeJpeg(encodeJpeg(scene, kSceneJpeg)));
        for (const Defect& defect : series.defects)
            paintDefect(scene, defect, defect.level);
        const std::vector<std::uint8_t> bytes = encodeJpeg(scene, kSceneJpeg);
        series.files.push_back((work / ("scene-" + std::to_string(k) + ".jpg")).string());
        writeFile(series.files.back(), bytes);
        series.painted.push_back(decodeJpeg(bytes));
    }
    return series;
}

std::vector<PixelMapEntry> readMapBlocks(const std::string& path)
{
    std::vector<PixelMapEntry> blocks;
    const std::vector<std::uint8_t> bytes = readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (const std::optional<PixelMapEntry> block =
                readPixelMapLine(std::string_view(text).substr(start, end - start)))
            blocks.push_back(*block);
        start = end + 1;
    }
    return blocks;
}

// The defects' blocks grown by `growth` pixels, as learning grows its blocks (grownBlock): a fix
// radius that reaches from each defect pixel past the block, and the bare block where the grown
// one would not fit a repair.
void writeTrueMap(const std::string& path, const std::vector<Defect>& defects, int growth)
{
    // Marked as learned, so that -r repairs it as it repairs a learned map.
    std::string map = "# Pixel Map File\n#\n" + std::string(kLearnedMapMarker) + std::to_string(kSceneCount) +
                      " photographs: the exact defect blocks\n\n";
    for (const Defect& d : defects) {
        const PixelMapEntry bare{d.x, d.y, d.x + d.width - 1, d.y + d.height - 1, std::max(d.width, d.height), 0};
        const PixelMapEntry block = grownBlock(bare, growth, kSceneWidth, kSceneHeight);
        map += std::to_string(block.x1) + "|" + std::to_string(block.y1) + "|" + std::to_string(block.x2) + "|" +
               std::to_string(block.y2) + "|" + std::to_string(block.fixRadius) + "\n";
    }
    writeFile(path, std::vector<std::uint8_t>(map.begin(), map.end()));
}

double percent(long long part, long long whole)
{
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// A share counted for all defects and for the white and the one-channel ones.
struct KindShares {
    long long part[2] = {0, 0};  // [white, one-channel]
    long long whole[2] = {0, 0};

    void add(const Defect& defect, long long counted, long long of)
    {
        part[defect.channel >= 0 ? 1 : 0] += counted;
        whole[defect.channel >= 0 ? 1 : 0] += of;
    }
    std::string row() const
    {
        char text[160];
        std::snprintf(text, sizeof text, "%.1f%% (%lld of %lld) | %.1f%% | %.1f%%",
                      percent(part[0] + part[1], whole[0] + whole[1]), part[0] + part[1], whole[0] + whole[1],
                      percent(part[0], whole[0]), percent(part[1], whole[1]));
        return text;
    }
};

// The defect pixels standing out in enough scenes, and those of them that the map holds. With
// `listMisses`, each such pixel the map misses goes to standard error, with its defect and how far
// it stands off the clean scene in each scene.
KindShares sharedDefectsHeld(const Series& series, const std::vector<PixelMapEntry>& blocks, bool listMisses)
{
    KindShares held;
    for (const Defect& defect : series.defects)
        for (int y = defect.y; y < defect.y + defect.height; ++y)
            for (int x = defect.x; x < defect.x + defect.width; ++x) {
                int showings = 0;
                std::string offsets;
                for (int k = 0; k < kSceneCount; ++k) {
                    const int off =
                        largestChannelDifference(series.painted[k].pixel(x, y), series.ceilings[k].pixel(x, y));
                    showings += off > kStandingOut;
                    offsets += " " + std::to_string(off);
                }
                if (showings < kLeastShowings)
                    continue;
                const bool inMap = std::any_of(blocks.begin(), blocks.end(), [&](const PixelMapEntry& b) {
                    return b.x1 <= x && x <= b.x2 && b.y1 <= y && y <= b.y2;
                });
                held.add(defect, inMap ? 1 : 0, 1);
                if (listMisses && !inMap)
                    std::fprintf(stderr, "miss %d,%d of %dx%d channel %d level %d: off the clean scene by%s\n", x, y,
                                 defect.width, defect.height, defect.channel, defect.level, offsets.c_str());
            }
    return held;
}

long long countEmptyBlocks(const std::vector<PixelMapEntry>& blocks, const std::vector<Defect>& defects)
{
    return std::count_if(blocks.begin(), blocks.end(), [&](const PixelMapEntry& b) {
        return std::none_of(defects.begin(), defects.end(), [&](const Defect& d) {
            return d.x <= b.x2 && b.x1 < d.x + d.width && d.y <= b.y2 && b.y1 < d.y + d.height;
        });
    });
}

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// BMP output shows the repair alone; JPEG output (quality as the input's) adds a second coding,
// which also moves pixels a few away from a repaired defect when its ringing goes.
struct RepairOutput {
    const char* name;
    const char* switches;
    const char* extension;
};
const RepairOutput kRepairOutputs[] = {{"BMP output", "-o1", ".bmp"}, {"JPEG output", "", ".jpg"}};

struct RepairTotals {
    KindShares fixed;
    RepairScore elsewhere;
};

// Repairs every scene with the map and scores the results against the clean scenes.
RepairTotals scoreMapRepair(const std::string& engine, const std::filesystem::path& work, const std::string& map,
                            const std::string& repairSwitches, const RepairOutput& output, const Series& series)
{
    std::vector<Defect> white, oneChannel;
    for (const Defect& defect : series.defects)
        (defect.channel < 0 ? white : oneChannel).push_back(defect);
    RepairTotals totals;
    for (int k = 0; k < kSceneCount; ++k) {
        const std::string repairedFile = (work / ("repaired-" + std::to_string(k) + output.extension)).string();
        std::vector<std::string> command = {engine, "-v0", "-r" + map};
        // The output's own switch last, so that it holds whatever --repair adds.
        for (const std::string& word : splitWords(repairSwitches + " " + output.switches))
            command.push_back(word);
        command.insert(command.end(), {series.files[k], repairedFile});
        runCommand(command);
        const std::vector<std::uint8_t> bytes = readFile(repairedFile);
        RgbImage repaired;
        try {
            repaired = std::string(output.extension) == ".bmp" ? decodeBmp(bytes) : decodeJpeg(bytes);
        } catch (const std::runtime_error& error) {
            fail(std::string("a repaired scene cannot be read (does --repair choose another output?): ") +
                 error.what());
        }
        const RepairScore score = scoreRepair(series.ceilings[k], series.painted[k], repaired, series.defects);
        totals.elsewhere.add(score);
        for (const std::vector<Defect>& kind : {white, oneChannel}) {
            const RepairScore own = scoreRepair(series.ceilings[k], series.painted[k], repaired, kind);
            if (!kind.empty())
                totals.fixed.add(kind.front(), own.defectPixelsFixed, own.defectPixels);
        }
    }
    return totals;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string engine;
    std::filesystem::path work;
    std::filesystem::path fixtures = FLECKFIX_FIXTURES_DIR;
    unsigned seed = 1;
    int lowestLevel = PaintSettings{}.lowestLevel;
    int trueMapGrowth = -1;
    std::string learnSwitches;
    std::string repairSwitches;
    std::string scenes = "bundled";
    bool listMisses = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--misses") {  // lists the shared defect pixels the map misses on standard error
            listMisses = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            fail(name + " needs a value");
        if (name == "--engine")
            engine = argv[i + 1];
        else if (name == "--work")
            work = argv[i + 1];
        else if (name == "--fixtures")
            fixtures = argv[i + 1];
        else if (name == "--learn")
            learnSwitches = argv[i + 1];
        else if (name == "--repair")
            repairSwitches = argv[i + 1];
        else if (name == "--true-map")
            trueMapGrowth = std::stoi(argv[i + 1]);
        else if (name == "--scenes")
            scenes = argv[i + 1];
        else if (name == "--seed")
            seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
        else if (name == "--lowest-level")
            lowestLevel = std::stoi(argv[i + 1]);
        else
            fail("unknown argument " + name);
    }
    if (engine.empty() || work.empty())
        fail("usage: learn_series --engine FLECKFIX --work DIR [--fixtures DIR] [--seed N] [--learn \"SWITCHES\"] "
             "[--repair \"SWITCHES\"] [--true-map GROWTH] [--scenes bundled|large] [--lowest-level N] [--misses]");
    if (lowestLevel < 1 || lowestLevel > 255)
        fail("--lowest-level takes a level of 1 to 255");
    if (scenes != "bundled" && scenes != "large")
        fail("--scenes takes bundled or large, not " + scenes);
    std::filesystem::create_directories(work);

    const Series series =
        makeSeries(scenes == "large" ? kLargeScenes : kBundledScenes, fixtures, work, seed, lowestLevel);
    const std::string map = (work / "learned.map").string();
    Measurement learning;
    if (trueMapGrowth >= 0) {
        writeTrueMap(map, series.defects, trueMapGrowth);
    } else {
        std::vector<std::string> command = {engine, "-v0", "-l" + map};
        for (const std::string& word : splitWords(learnSwitches))
            command.push_back(word);
        command.insert(command.end(), series.files.begin(), series.files.end());
        learning = runCommand(command);
    }
    const std::vector<PixelMapEntry> blocks = readMapBlocks(map);

    const long long emptyBlocks = countEmptyBlocks(blocks, series.defects);
    std::printf("%s from %d %s scenes of %d x %d: %zu defects at levels %d-255, %d lights per scene, seed %u; repair "
                "`-r%s%s`\n\n",
                trueMapGrowth >= 0 ? "Exact map" : "Learned map", kSceneCount, scenes.c_str(), kSceneWidth,
                kSceneHeight, series.defects.size(), lowestLevel, kLightsPerScene, seed,
                repairSwitches.empty() ? "" : " ", repairSwitches.c_str());
    std::printf("| measure | all | white | one-channel | target |\n|---|---:|---:|---:|---:|\n");
    std::printf("| defect pixels standing out in >= %d scenes that the map holds | %s | >= 98%% |\n", kLeastShowings,
                sharedDefectsHeld(series, blocks, listMisses).row().c_str());
    std::printf("| map blocks without a defect pixel | %.1f%% (%lld of %zu) | | | <= 2%% |\n",
                percent(emptyBlocks, static_cast<long long>(blocks.size())), emptyBlocks, blocks.size());
    for (const RepairOutput& output : kRepairOutputs) {
        const RepairTotals repair = scoreMapRepair(engine, work, map, repairSwitches, output, series);
        std::printf("| defect pixels fixed, %s | %s | >= 90%% |\n", output.name, repair.fixed.row().c_str());
        std::printf("| pixels changed elsewhere per million (of them within %d px of a defect; further from the clean "
                    "scene), %s | %.1f (%.1f; %.1f) | | | <= 50 |\n",
                    kDefectBlockReach, output.name, repair.elsewhere.changedPerMillion(),
                    repair.elsewhere.changedNearDefectsPerMillion(), repair.elsewhere.changedForTheWorsePerMillion());
    }
    // The clean scenes through the same encoder: what a perfect repair would give. Their defects'
    // JPEG ringing is gone, so they count as changed there too.
    RepairScore ceiling;
    for (int k = 0; k < kSceneCount; ++k)
        ceiling.add(scoreRepair(series.ceilings[k], series.painted[k], series.ceilings[k], series.defects));
    std::printf("| pixels changed elsewhere per million by the clean scenes through the same encoder | %.1f (%.1f) | | "
                "| |\n",
                ceiling.changedPerMillion(), ceiling.changedNearDefectsPerMillion());
    if (trueMapGrowth < 0)
        std::printf("| learning run: time, peak memory | %.2f s, %ld MB | | | |\n", learning.seconds,
                    learning.peakKilobytes / 1024);
    return 0;
}
