// The stages of a repair run, each timed in-process with Google Benchmark: decoding, encoding,
// the automatic passes with one and with all threads, the dark-frame scan, dark-frame subtraction
// map reading and map-driven repair.
//
//   fleckfix_stage_benchmarks [benchmark options] PHOTO.jpg DARK.jpg MAP.txt
//
// bench/run_benchmarks.sh makes the three files (in <build>/bench-images).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/engine_options.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "common/pass_statistics.h"
#include "imagefiles/jpeg_input.h"
#include "imagefiles/jpeg_output.h"
#include "maps/dark_frame.h"
#include "maps/map_creation.h"
#include "maps/pixel_map.h"
#include "repair/algorithm_selection.h"
#include "repair/automatic_passes.h"

namespace {

// Set by main from its three file arguments before any benchmark runs; every benchmark reads its
// files through these paths.
std::string photoPath;
std::string darkFramePath;
std::string mapPath;

// The photograph decoded as a default run decodes it, kept for the stages that start from it.
struct DecodedPhoto {
    // BM_Encode hands this open decoder to writeJpegOutput together with the rows, so the decoder
    // is kept alongside the pixels it produced.
    InputJpeg jpeg;
    ImageRows rows;
    ImageInfo info;
};

// Opens, starts and reads every row into a fresh ImageRows of the file's size. On failure it ends
// the whole program with status 1, because no benchmark can go on without the photograph.
void decodePhoto(DecodedPhoto& photo, const InputDecodeSettings& settings)
{
    if (!photo.jpeg.open(photoPath) || !photo.jpeg.start(settings)) {
        std::fprintf(stderr, "cannot decode %s\n", photoPath.c_str());
        std::exit(1);
    }
    photo.info = photo.jpeg.info();
    photo.rows = ImageRows(photo.info.width, photo.info.height);
    photo.jpeg.readAllRows(photo.rows);
}

// Decoded on first use and then kept for the rest of the process; a row height of 0 means not yet
// decoded. It is a separate static from rgbPhoto, which turns keepColorSpace off, so each keeps
// its own decode.
DecodedPhoto& ycbcrPhoto()
{
    static DecodedPhoto photo;
    if (photo.rows.height() == 0)
        decodePhoto(photo, InputDecodeSettings{});
    return photo;
}

DecodedPhoto& rgbPhoto()
{
    static DecodedPhoto photo;
    if (photo.rows.height() == 0) {
        InputDecodeSettings settings;
        settings.keepColorSpace = false;
        decodePhoto(photo, settings);
    }
    return photo;
}

// Builds the state the repair stages start from. The pixel count is widened to 64 bits before
// multiplying, so 40000 x 60000 = 2.4e9 pixels does not overflow int. selectAlgorithms then fills
// in the rest from the options and the sample space.
RunState runStateFor(const EngineOptions& options, const ImageRows& image, SampleSpace space)
{
    RunState state;
    state.imageWidth = image.width();
    state.imageHeight = image.height();
    state.pixelCount = static_cast<std::int64_t>(image.width()) * image.height();
    selectAlgorithms(options, space, state);
    return state;
}

void BM_Decode(benchmark::State& benchmarkState)
{
    // Each iteration decodes the file again from disk; DoNotOptimize on the first row keeps the
    // decode from being optimised away.
    for (auto _ : benchmarkState) {
        DecodedPhoto photo;
        decodePhoto(photo, InputDecodeSettings{});
        benchmark::DoNotOptimize(photo.rows.row(0));
    }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& benchmarkState)
{
    DecodedPhoto& photo = ycbcrPhoto();
    for (auto _ : benchmarkState) {
        // The output goes to /dev/null and is thrown away; the open and close fall inside the
        // timed loop.
        std::FILE* sink = std::fopen("/dev/null", "wb");
        writeJpegOutput(photo.jpeg, photo.rows, 0, sink);
        std::fclose(sink);
    }
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

// Arguments: the threads, then the switches as numbers: primary and secondary detection
// (-1 none), passes, interpolation.
void BM_AutomaticPasses(benchmark::State& benchmarkState)
{
    EngineOptions options;
    // range(0) is the thread count and ranges 1 to 4 are the switches, in the order of ArgNames
    // below.
    options.detectionAlgorithm1 = static_cast<int>(benchmarkState.range(1));
    options.detectionAlgorithm2 = static_cast<int>(benchmarkState.range(2));
    // A secondary detection of -1 means none, so one detection is run; any other value runs two.
    options.detectionCount = options.detectionAlgorithm2 >= 0 ? 2 : 1;
    options.numberOfPasses = static_cast<int>(benchmarkState.range(3));
    options.interpolationAlgorithm = static_cast<int>(benchmarkState.range(4));
    // Put back to 0 after the loop so this count does not carry into the benchmarks that follow.
    setSweepThreadCount(static_cast<int>(benchmarkState.range(0)));
    DecodedPhoto& photo = ycbcrPhoto();
    ImageRows input(photo.info.width, photo.info.height);
    ImageRows work(photo.info.width, photo.info.height);
    for (auto _ : benchmarkState) {
        // Untimed: a fresh copy of the decoded photo and a new state each time, so every timed run
        // starts from the same pixels.
        benchmarkState.PauseTiming();
        copyImageRows(photo.rows, input);
        RunState state = runStateFor(options, input, SampleSpace::YCbCr);
        PassStatistics statistics;
        benchmarkState.ResumeTiming();
        runAutomaticPasses(options, state, statistics, input, work);
    }
    setSweepThreadCount(0);
}
// The first two rows compare 1 and 2 threads; each later row changes one switch from the {2, 1,
// -1, 1, 3} row.
BENCHMARK(BM_AutomaticPasses)
    ->ArgNames({"threads", "g1", "g2", "passes", "a"})
    ->Args({1, 1, -1, 1, 3})
    ->Args({2, 1, -1, 1, 3})
    ->Args({2, 0, -1, 1, 3})
    ->Args({2, 1, 0, 1, 3})
    ->Args({2, 1, -1, 3, 3})
    ->Args({2, 1, -1, 1, 0})
    ->Unit(benchmark::kMillisecond);

void BM_ScanHotPixels(benchmark::State& benchmarkState)
{
    const SecondImage darkFrame = loadSecondImage(darkFramePath, false);
    for (auto _ : benchmarkState) {
        // A new table each iteration, so entries from earlier scans do not pile up.
        PixelMapTable table;
        scanHotPixels(darkFrame.rows, 10, table);
        benchmark::DoNotOptimize(table.entries.data());
    }
}
BENCHMARK(BM_ScanHotPixels)->Unit(benchmark::kMillisecond);

void BM_SubtractImages(benchmark::State& benchmarkState)
{
    // The dark frame and the subtraction table are made once, outside the timing; each iteration
    // writes into work and leaves photo.rows unchanged.
    const SecondImage darkFrame = loadSecondImage(darkFramePath, false);
    DecodedPhoto& photo = rgbPhoto();
    ImageRows work(photo.info.width, photo.info.height);
    const SubtractionTable table = makeSubtractionTable(0.7f);
    for (auto _ : benchmarkState)
        subtractImages(photo.rows, darkFrame.rows, table, work);
}
BENCHMARK(BM_SubtractImages)->Unit(benchmark::kMillisecond);

void BM_RepairBlocks(benchmark::State& benchmarkState)
{
    EngineOptions options;
    DecodedPhoto& photo = ycbcrPhoto();
    PixelMapTable table;
    // The map is read once; only building the state and the repair itself are timed.
    readPixelMap(mapPath, table);
    ImageRows work(photo.info.width, photo.info.height);
    for (auto _ : benchmarkState) {
        RunState state = runStateFor(options, photo.rows, SampleSpace::YCbCr);
        PassStatistics statistics;
        repairBlocks(options, state, statistics, table, photo.rows, work);
    }
}
BENCHMARK(BM_RepairBlocks)->Unit(benchmark::kMillisecond);

// A map of a full table, 1,048,576 lines as the map writer writes them, in the system's
// temporary folder; removed at exit.
const std::string& fullMapPath()
{
    // The lambda runs only on the first call. mkstemp replaces the XXXXXX in name in place, and
    // fdopen wraps the descriptor it returns.
    static const std::string path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "fleckfix-bench-map-XXXXXX").string();
        const int descriptor = mkstemp(name.data());
        std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "w") : nullptr;
        if (file == nullptr) {
            std::fprintf(stderr, "cannot write a map for the benchmark\n");
            std::exit(1);
        }
        std::fprintf(file, "# Pixel Map File\n#\n\n");
        for (int line = 0; line < static_cast<int>(PixelMapTable::kMaximumEntries); ++line)
            std::fprintf(file, "%d|%d|%d|%d|1|%d\n", line % 4000, line / 4000, line % 4000 + 1, line / 4000,
                         300 + line % 400);
        std::fclose(file);
        // Registered once; at exit fullMapPath returns the path already built, so the file is
        // removed without being written again.
        std::atexit([] { std::remove(fullMapPath().c_str()); });
        return name;
    }();
    return path;
}

void BM_ReadPixelMap(benchmark::State& benchmarkState)
{
    const std::string& path = fullMapPath();
    for (auto _ : benchmarkState) {
        PixelMapTable table;
        readPixelMap(path, table);
        benchmark::DoNotOptimize(table.entries.data());
    }
}
BENCHMARK(BM_ReadPixelMap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Initialize removes the benchmark options from argv, leaving the program name and the three
    // paths, hence the check for 4.
    benchmark::Initialize(&argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: fleckfix_stage_benchmarks [benchmark options] PHOTO.jpg DARK.jpg MAP.txt\n");
        return 2;
    }
    photoPath = argv[1];
    darkFramePath = argv[2];
    mapPath = argv[3];
    // Quiets the engine's messages so they do not mix into the benchmark report.
    setMessageVerbosity(0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
