// Times whole engine runs against the codec floor and prints the table of the README.
//
//   fleckfix_bench floor INPUT OUTPUT
//       one decode and encode of INPUT exactly as a default repair run does them (no colour
//       conversion, copied tables and sampling, accurate integer DCT, markers copied), and nothing else
//   fleckfix_bench size INPUT
//       prints the width and height of a JPEG
//   fleckfix_bench table --engine FLECKFIX --work DIR [--runs N] --set NAME,PHOTO,DARK,MAP,SERIES ...
//       runs the floor and every benchmark case N times each as separate processes (round robin, so
//       that a busy moment of the machine hits all cases alike) and prints, per set, the median
//       wall time, its ratio to the floor's, and the peak resident memory and its ratio to the
//       decoded image (width x height x 3 bytes); a run over several photographs (learning) is
//       timed per photograph

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_process.h"
#include "imagefiles/jpeg_input.h"
#include "imagefiles/jpeg_output.h"

namespace {

// The codec part of a default repair run, with the same settings (see runRepair).
int runFloor(const std::string& inputPath, const std::string& outputPath)
{
    InputJpeg input;
    if (!input.open(inputPath))
        fail("cannot open " + inputPath);
    if (!input.start(InputDecodeSettings{}))
        return 1;
    const ImageInfo info = input.info();
    ImageRows rows(info.width, info.height);
    if (input.readAllRows(rows) != info.height)
        return 1;
    std::FILE* output = std::fopen(outputPath.c_str(), "wb");
    if (output == nullptr)
        fail("cannot write " + outputPath);
    const bool written = writeJpegOutput(input, rows, 0, output);
    const bool finished = input.finish();
    return (std::fclose(output) == 0 && written && finished) ? 0 : 1;
}

ImageInfo jpegSize(const std::string& path)
{
    InputJpeg input;
    if (!input.open(path) || !input.start(InputDecodeSettings{}))
        fail("cannot read " + path);
    return input.info();
}

std::string megapixelsOf(const ImageInfo& info)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MP", static_cast<double>(info.width) * info.height / 1e6);
    return text;
}

struct BenchmarkCase {
    std::string label;
    std::vector<std::string> command;
    std::vector<Measurement> runs;
    int photographs = 1;  // the times are per photograph of the run

    double medianSeconds() const
    {
        std::vector<double> seconds;
        for (const Measurement& run : runs)
            seconds.push_back(run.seconds / photographs);
        std::sort(seconds.begin(), seconds.end());
        const std::size_t n = seconds.size();
        return n % 2 == 1 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
    }
    long peakKilobytes() const
    {
        long peak = 0;
        for (const Measurement& run : runs)
            peak = std::max(peak, run.peakKilobytes);
        return peak;
    }
};

struct BenchmarkSet {
    std::string name;
    std::string photo;
    ImageInfo info;
    std::vector<BenchmarkCase> cases;  // the floor first
};

std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t at; (at = text.find(separator, begin)) != std::string::npos; begin = at + 1)
        parts.push_back(text.substr(begin, at - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

BenchmarkSet makeSet(const std::string& description, const std::string& self, const std::string& engine,
                     const std::filesystem::path& work)
{
    const std::vector<std::string> fields = splitAt(description, ',');
    if (fields.size() != 5)
        fail("--set needs NAME,PHOTO,DARK,MAP,SERIES: " + description);
    const std::string& name = fields[0];
    const std::string& photo = fields[1];
    const std::string& dark = fields[2];
    const std::string& map = fields[3];
    const std::vector<std::string> series = splitAt(fields[4], '+');
    auto output = [&](const std::string& suffix) { return (work / (name + "-" + suffix)).string(); };
    auto engineRun = [&](std::vector<std::string> switches, const std::string& outputName) {
        std::vector<std::string> command{engine};
        command.insert(command.end(), switches.begin(), switches.end());
        command.push_back(photo);
        command.push_back(output(outputName));
        return command;
    };

    std::vector<std::string> learningRun{engine, "-l" + output("learned.txt")};
    learningRun.insert(learningRun.end(), series.begin(), series.end());

    BenchmarkSet set;
    set.name = name;
    set.photo = photo;
    set.info = jpegSize(photo);
    set.cases = {
        {"floor: decode + encode", {self, "floor", photo, output("floor.jpg")}, {}},
        {"default", engineRun({}, "default.jpg"), {}},
        {"`-g0` (Border Detection, radius 2)", engineRun({"-g0"}, "g0.jpg"), {}},
        {"`-g1 -g0`", engineRun({"-g1", "-g0"}, "g1g0.jpg"), {}},
        {"`-g3` (Isolated Pixel Detection)", engineRun({"-g3"}, "g3.jpg"), {}},
        {"`-p3`", engineRun({"-p3"}, "p3.jpg"), {}},
        {"`-o1` (BMP)", engineRun({"-o1"}, "o1.bmp"), {}},
        {"`-o2` (block-exact JPEG)", engineRun({"-o2"}, "o2.jpg"), {}},
        {"`-r` (10,000 blocks)", engineRun({"-r" + map}, "r.jpg"), {}},
        {"`-n` (dark frame of " + megapixelsOf(jpegSize(dark)) + ")", {engine, "-n" + output("map.txt"), dark}, {}},
        {"`-a5 -k`", engineRun({"-a5", "-k" + dark}, "a5k.jpg"), {}},
        {"`-l` (learning a map from " + std::to_string(series.size()) + " photographs; per photograph)",
         learningRun,
         {},
         static_cast<int>(series.size())},
    };
    return set;
}

void printSet(const BenchmarkSet& set, int runs)
{
    const double megapixels = static_cast<double>(set.info.width) * set.info.height / 1e6;
    const double imageKilobytes = static_cast<double>(set.info.width) * set.info.height * 3 / 1024;
    std::printf("\n%s: %d x %d (%.1f MP, decoded image %.0f MB), median of %d runs\n\n", set.name.c_str(),
                set.info.width, set.info.height, megapixels, imageKilobytes / 1024, runs);
    std::printf("| run | seconds | x floor | peak memory | x image |\n|---|---:|---:|---:|---:|\n");
    const double floorSeconds = set.cases.front().medianSeconds();
    for (const BenchmarkCase& c : set.cases) {
        const double seconds = c.medianSeconds();
        std::printf("| %s | %.3f | %.2f | %.0f MB | %.2f |\n", c.label.c_str(), seconds, seconds / floorSeconds,
                    c.peakKilobytes() / 1024.0, c.peakKilobytes() / imageKilobytes);
    }
}

int runTable(int argc, char** argv)
{
    std::string engine;
    std::filesystem::path work;
    int runs = 5;
    std::vector<std::string> setDescriptions;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc)
            fail("missing value after " + argument);
        if (argument == "--engine")
            engine = argv[++i];
        else if (argument == "--work")
            work = argv[++i];
        else if (argument == "--runs")
            runs = std::atoi(argv[++i]);
        else if (argument == "--set")
            setDescriptions.push_back(argv[++i]);
        else
            fail("unknown argument " + argument);
    }
    if (engine.empty() || work.empty() || setDescriptions.empty() || runs < 1)
        fail(
            "usage: fleckfix_bench table --engine FLECKFIX --work DIR [--runs N] --set NAME,PHOTO,DARK,MAP,SERIES ...");
    std::filesystem::create_directories(work);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    std::vector<BenchmarkSet> sets;
    for (const std::string& description : setDescriptions)
        sets.push_back(makeSet(description, self, engine, work));
    for (int run = 0; run < runs; ++run)
        for (BenchmarkSet& set : sets)
            for (BenchmarkCase& c : set.cases)
                c.runs.push_back(runCommand(c.command));
    for (const BenchmarkSet& set : sets)
        printSet(set, runs);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "floor" && argc == 4)
        return runFloor(argv[2], argv[3]);
    if (mode == "size" && argc == 3) {
        const ImageInfo info = jpegSize(argv[2]);
        std::printf("%d %d\n", info.width, info.height);
        return 0;
    }
    if (mode == "table")
        return runTable(argc, argv);
    fail("usage: fleckfix_bench floor INPUT OUTPUT | size INPUT | table ...");
}
