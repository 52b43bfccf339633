// The repair-quality table: paints hot pixels into photographs and generated scenes, runs the
// engine on each with every automatic detection, and scores the results against the clean
// picture through the same encoder.
//
//   fleckfix_quality --engine PATH --work DIR [--photo FILE]... [--detections "SWITCHES"]... [--quick] [--misses]
//   [--seed N] [--lowest-level N]
//
// --lowest-level sets the least level a defect is raised to (160 by default, 255 for saturated
// hot pixels only).
//
// Prints a Markdown table: defect pixels fixed, pixels changed elsewhere per million, star peaks kept.
// SWITCHES that choose a BMP output (-o1) score the repair without the JPEG coding of the output.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "quality_scenes.h"

using namespace quality;

namespace {

struct Scene {
    std::string name;
    RgbImage clean;
    JpegSettings jpeg;
    PaintSettings paint;
    const StarField* stars = nullptr;
    std::uint32_t seed = 1;
    bool generated = false;  // made by the benchmark rather than taken from a photograph
};

struct PreparedScene {
    std::string name;
    std::string paintedFile;
    std::string mapFile;           // a pixel map of exactly the painted defects
    std::string grownMapFiles[2];  // the same blocks grown by 1 and by 2 pixels on every side
    RgbImage ceiling;
    RgbImage painted;
    RgbImage paintingRemoved;  // the painting taken exactly out of the painted file's coefficients, with
                               // the reference rows
    std::vector<Defect> defects;
    const StarField* stars = nullptr;
};

// Runs the engine with the arguments given, without a shell, and waits for it.
int runEngine(const std::string& engine, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(engine.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("cannot start the engine");
    if (child == 0) {
        execv(engine.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(' ', start);
        const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty())
            words.push_back(word);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return words;
}

// Paints the scene, encodes it and writes it with its maps; `withReferences` also makes what the
// reference rows score.
PreparedScene prepare(const Scene& scene, const std::string& work, bool withReferences)
{
    PreparedScene prepared;
    prepared.name = scene.name;
    prepared.stars = scene.stars;
    prepared.ceiling = decodeJpeg(encodeJpeg(scene.clean, scene.jpeg));
    RgbImage painted = scene.clean;
    std::mt19937 random(scene.seed);
    std::vector<PointOfInterest> avoid;
    if (scene.stars != nullptr)
        avoid = scene.stars->stars;
    prepared.defects = paintDefects(painted, scene.paint, random, avoid);
    const std::vector<std::uint8_t> bytes = encodeJpeg(painted, scene.jpeg);
    prepared.paintedFile = work + "/" + scene.name + ".jpg";
    writeFile(prepared.paintedFile, bytes);
    prepared.painted = decodeJpeg(bytes);
    if (withReferences)
        prepared.paintingRemoved =
            decodeJpeg(removePaintingFromCoefficients(bytes, scene.clean, painted, prepared.defects));
    // Maps of the painted defects, as they are and grown over the pixels JPEG smeared them into.
    auto writeMap = [&](int grow) {
        std::string map = "# the painted defects\n";
        for (const Defect& defect : prepared.defects)
            map += std::to_string(defect.x - grow) + "|" + std::to_string(defect.y - grow) + "|" +
                   std::to_string(defect.x + defect.width - 1 + grow) + "|" +
                   std::to_string(defect.y + defect.height - 1 + grow) + "|3\n";
        const std::string file = work + "/" + scene.name + "-map" + (grow > 0 ? std::to_string(grow) : "") + ".txt";
        writeFile(file, std::vector<std::uint8_t>(map.begin(), map.end()));
        return file;
    };
    prepared.mapFile = writeMap(0);
    prepared.grownMapFiles[0] = writeMap(1);
    prepared.grownMapFiles[1] = writeMap(2);
    return prepared;
}

// Lists the defects a repair left unfixed: where, what was painted, the largest channel error
// before and after, and whether the engine changed anything within 2 pixels of it.
void printMisses(const std::string& scene, const PreparedScene& prepared, const RgbImage& repaired)
{
    auto error = [](const RgbImage& a, const RgbImage& b, int x, int y) {
        return largestChannelDifference(a.pixel(x, y), b.pixel(x, y));
    };
    for (const Defect& defect : prepared.defects) {
        int before = 0, after = 0, missed = 0, touched = 0;
        for (int y = defect.y; y < defect.y + defect.height; ++y)
            for (int x = defect.x; x < defect.x + defect.width; ++x) {
                const int b = error(prepared.painted, prepared.ceiling, x, y);
                const int a = error(repaired, prepared.ceiling, x, y);
                before = std::max(before, b);
                after = std::max(after, a);
                missed += !isFixedPixel(b, a);
            }
        if (missed == 0)
            continue;
        for (int y = std::max(0, defect.y - 2); y < std::min(repaired.height, defect.y + defect.height + 2); ++y)
            for (int x = std::max(0, defect.x - 2); x < std::min(repaired.width, defect.x + defect.width + 2); ++x)
                touched = std::max(touched, error(repaired, prepared.painted, x, y));
        std::fprintf(stderr, "miss %s %d,%d %dx%d channel %d level %d: error %d -> %d, %d of %d pixels, changed %d\n",
                     scene.c_str(), defect.x, defect.y, defect.width, defect.height, defect.channel, defect.level,
                     before, after, missed, defect.width * defect.height, touched);
    }
}

// The clean picture through the encoder, for a closer look at the misses.
void writePpm(const std::string& path, const RgbImage& image)
{
    const std::string header = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.samples.begin(), image.samples.end());
    writeFile(path, bytes);
}

std::string describe(const JpegSettings& jpeg)
{
    return "q" + std::to_string(jpeg.quality) + " " + samplingName(jpeg.sampling);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string engine;
    std::string work = "quality-work";
    std::vector<std::string> photos;
    bool quick = false;
    bool misses = false;
    std::uint32_t seedOffset = 0;  // --seed N: other scenes and defects of the same kinds
    int lowestLevel = PaintSettings{}.lowestLevel;
    bool chosenDetections = false;
    // The first four rows are references: re-encoding without any repair, and a map of exactly the
    // painted defects ({map}; {map1} and {map2} grow its blocks by 1 and 2 pixels).
    std::vector<std::string> detections = {"-t255 -m1", "-r{map}", "-r{map1}", "-r{map2}",
                                           "-g0",       "-g1",     "-g1 -g2",  "-g3"};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--engine")
            engine = value();
        else if (argument == "--work")
            work = value();
        else if (argument == "--photo")
            photos.push_back(value());
        else if (argument == "--detections") {  // repeatable: each replaces the default rows
            if (!chosenDetections)
                detections.clear();
            chosenDetections = true;
            detections.push_back(value());
        } else if (argument == "--quick")
            quick = true;
        else if (argument == "--seed")
            seedOffset = static_cast<std::uint32_t>(std::stoul(value()));
        else if (argument == "--misses")  // lists every defect left unfixed on standard error
            misses = true;
        else if (argument == "--lowest-level")
            lowestLevel = std::stoi(value());
        else {
            std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
            return 2;
        }
    }
    if (engine.empty()) {
        std::fprintf(stderr, "usage: fleckfix_quality --engine PATH [--work DIR] [--photo FILE]... [--detections "
                             "\"SWITCHES\"] [--quick] [--misses] [--seed N] [--lowest-level N]\n");
        return 2;
    }
    if (lowestLevel < 1 || lowestLevel > 255) {
        std::fprintf(stderr, "--lowest-level takes a level of 1 to 255\n");
        return 2;
    }
    std::filesystem::create_directories(work);

    // Each seed moves every generator's seed by 100, clear of the few the others use.
    const std::uint32_t seedBase = 100 * seedOffset;
    const StarField starField =
        makeStarField(quick ? 1500 : 3000, quick ? 1000 : 2000, quick ? 100 : 400, 7 + seedBase);
    std::vector<Scene> scenes;
    std::uint32_t seed = 11 + seedBase;
    for (const std::string& photo : photos) {
        Scene scene;
        scene.name = std::filesystem::path(photo).stem().string();
        scene.clean = decodeJpeg(readFile(photo));
        scene.seed = seed++;
        scenes.push_back(scene);
    }
    // Two photographs again at the ends of the range of qualities and samplings.
    if (!scenes.empty()) {
        Scene low = scenes.front();
        low.name += "-q75-444";
        low.jpeg = {75, Sampling::S444};
        low.seed = seed++;
        Scene high = scenes.back();
        high.name += "-q98-422";
        high.jpeg = {98, Sampling::S422};
        high.seed = seed++;
        scenes.push_back(low);
        scenes.push_back(high);
    }
    const int side = quick ? 800 : 1600;
    scenes.push_back({"foliage", makeFoliageScene(side, side * 3 / 4, 3 + seedBase), {}, {}, nullptr, seed++, true});
    scenes.push_back({"detail", makeDetailScene(side, side * 3 / 4, 4 + seedBase), {}, {}, nullptr, seed++, true});
    Scene stars{"stars", starField.image, {95, Sampling::S420}, {}, &starField, seed++, true};
    stars.paint.defectCount = quick ? 500 : 2000;
    stars.paint.blockCount = quick ? 25 : 100;
    scenes.push_back(stars);
    for (Scene& scene : scenes)
        scene.paint.lowestLevel = lowestLevel;

    std::printf(
        "| scene | JPEG | defects | detection | fixed %% | within 10 levels %% | changed per million elsewhere | "
        "of them within %d px of a defect | of them further from the clean picture | star peaks kept %% (weakest) |\n",
        kDefectBlockReach);
    std::printf("|---|---|---:|---|---:|---:|---:|---:|---:|---:|\n");
    // Per detection: the photographs, the generated scenes but the star field, and both.
    struct Totals {
        RepairScore photographs, generated, all;
    };
    std::map<std::string, Totals> totals;
    // With the default rows, one more reference first: the clean picture itself, through the same
    // encoder. A perfect repair scores so; it counts as changed wherever the defects' JPEG ringing
    // reached more than 10 levels.
    const std::string cleanRow = "clean picture";
    // And what a repair of the DCT coefficients could reach if it knew every defect exactly.
    const std::string removedRow = "painting taken out of the coefficients";
    auto label = [&](const std::string& detection) {
        return detection == cleanRow || detection == removedRow ? detection : "`" + detection + "`";
    };
    // Prints a scene's row and adds its score to the totals (the star field keeps its own).
    auto addRow = [&](const Scene& scene, const PreparedScene& prepared, const std::string& detection,
                      const RepairScore& score, const std::string& stars) {
        if (prepared.stars == nullptr) {
            Totals& total = totals[detection];
            (scene.generated ? total.generated : total.photographs).add(score);
            total.all.add(score);
        }
        std::printf("| %s | %s | %zu | %s | %.1f | %.1f | %.0f | %.0f | %.0f | %s |\n", scene.name.c_str(),
                    describe(scene.jpeg).c_str(), prepared.defects.size(), label(detection).c_str(),
                    score.fixedPercent(), score.withinTenLevelsPercent(), score.changedPerMillion(),
                    score.changedNearDefectsPerMillion(), score.changedForTheWorsePerMillion(), stars.c_str());
        std::fflush(stdout);
    };
    for (const Scene& scene : scenes) {
        const PreparedScene prepared = prepare(scene, work, !chosenDetections);
        if (!chosenDetections) {
            addRow(scene, prepared, cleanRow,
                   scoreRepair(prepared.ceiling, prepared.painted, prepared.ceiling, prepared.defects), "");
            addRow(scene, prepared, removedRow,
                   scoreRepair(prepared.ceiling, prepared.painted, prepared.paintingRemoved, prepared.defects), "");
        }
        for (const std::string& detection : detections) {
            std::vector<std::string> arguments = splitWords(detection);
            for (std::string& argument : arguments) {
                if (argument == "-r{map}")
                    argument = "-r" + prepared.mapFile;
                else if (argument == "-r{map1}" || argument == "-r{map2}")
                    argument = "-r" + prepared.grownMapFiles[argument[6] - '1'];
            }
            const std::string output = work + "/" + scene.name + "-out.jpg";
            arguments.insert(arguments.end(), {"-v0", prepared.paintedFile, output});
            if (runEngine(engine, arguments) != 0)
                throw std::runtime_error("the engine failed on " + prepared.paintedFile);
            const RgbImage repaired = decodeOutput(readFile(output));  // BMP with -o1
            RepairScore score = scoreRepair(prepared.ceiling, prepared.painted, repaired, prepared.defects);
            if (misses) {
                printMisses(scene.name + " " + detection, prepared, repaired);
                writePpm(work + "/" + scene.name + "-ceiling.ppm", prepared.ceiling);
            }
            std::string stars = "";
            if (prepared.stars != nullptr) {
                scoreStars(prepared.ceiling, repaired, prepared.stars->background, prepared.stars->stars, score);
                char text[64];
                std::snprintf(text, sizeof text, "%.1f (%.0f)", score.starPeakKept, score.weakestStarPeak);
                stars = text;
            }
            addRow(scene, prepared, detection, score, stars);
        }
    }
    auto printTotal = [&](const char* name, const std::string& detection, const RepairScore& total) {
        std::printf("| %s | | | %s | %.1f | %.1f | %.0f | %.0f | %.0f | |\n", name, label(detection).c_str(),
                    total.fixedPercent(), total.withinTenLevelsPercent(), total.changedPerMillion(),
                    total.changedNearDefectsPerMillion(), total.changedForTheWorsePerMillion());
    };
    if (!chosenDetections)
        detections.insert(detections.begin(), {cleanRow, removedRow});
    for (const std::string& detection : detections) {
        const Totals& total = totals[detection];
        printTotal("photographs", detection, total.photographs);
        printTotal("generated scenes", detection, total.generated);
        printTotal("all but stars", detection, total.all);
    }
    return 0;
}
