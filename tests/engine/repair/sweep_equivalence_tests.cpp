// The automatic passes screen, share out and reorder their work; these tests hold them to the plain
// algorithm: one thread, columns outer and rows inner, every pixel scored by the bound functions,
// every halo repaired where the sweep meets it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include "common/engine_exit.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "common/pass_statistics.h"
#include "common/pixel_undo_log.h"
#include "repair/automatic_passes.h"
#include "repair/detection.h"
#include "repair/halo.h"
#include "repair_test_images.h"

using repairtest::copyOf;
using repairtest::describeDifferences;
using repairtest::makeRunState;
using repairtest::makeTestPhotograph;

namespace {

// Prints a progress line only on columns that are multiples of 100, so an image must be wider than
// 100 columns plus the margin to print anything. The 263-column test photograph prints at columns
// 100 and 200. The row figure passed on is max(margin, height - margin): for a 640 x 480 image
// with the default margin of 4, that is 476, the figure cli_tests expects in its percentages.
void printPlainProgress(const RunState& state, int margin, int x)
{
    if (x % 100 == 0)
        printMessage(kProgressMessages, "%d percent complete",
                     progressPercent(x, std::max(margin, state.imageHeight - margin), state.pixelCount));
}

// This is the reference the automatic passes must match. Each pass scores pixels from `input` and
// writes repairs into `work`. Within a pass, the halo sweep still scores the unrepaired `input`,
// because the hot-pixel repairs reach `input` only when `work` is copied back at the end of the
// pass.
void runPlainPasses(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
                    ImageRows& work)
{
    // Starts `work` as a copy, so every pixel no repair touches keeps its input value.
    copyImageRows(input, work);
    for (int pass = 1; pass <= options.numberOfPasses; ++pass) {
        state.currentPass = pass;
        PassCounters& counters = statistics.pass(pass);
        printMessage(kStepMessages, "Processing hot pixels...Pass #%d", pass);
        // Keeps both the detection and the fix neighbourhoods inside the image. With detection
        // radius 2 and fix radius 3 the margin is 4, and x runs from 4 to width - 5.
        const int hotMargin = std::max(state.detectionRadius, state.fixRadius) + 1;
        for (int x = hotMargin; x <= state.imageWidth - hotMargin - 1; ++x) {
            printPlainProgress(state, hotMargin, x);
            // Columns outer, rows inner. This fixes the order in which repairs land in `work` and
            // in which progress lines appear, and the swept runs must reproduce both.
            for (int y = hotMargin; y <= state.imageHeight - hotMargin - 1; ++y) {
                const HotPixelScore hot = scoreHotPixel(state, input, options.hotThreshold, x, y);
                // Counted whether or not the pixel ends up scored hot, so a rejection is recorded
                // even when the score is zero.
                if (hot.rejectedBySecondary)
                    ++counters.rejectedBySecondary;
                if (hot.score <= 0)
                    continue;
                // The pixel counts as very hot only when its score is strictly above
                // veryHotThreshold; a score equal to it counts as plain hot.
                ++(hot.score > options.veryHotThreshold ? counters.veryHotFound : counters.hotFound);
                // The interpolation's return value is added as the number of pixels it replaced,
                // so an interpolation that writes nothing adds 0.
                counters.replaced += state.interpolation(state, input, work, x, y, nullptr);
            }
        }
        // Mode 1 repairs hot pixels only and skips the whole halo sweep, including its step
        // message.
        if (options.correctionMode != 1) {
            printMessage(kStepMessages, "Removing halos...Pass #%d", pass);
            // Two beyond the larger radius, one more than the hot-pixel margin's one. With the
            // defaults (detection 2, halo fix 2) this is also 4.
            const int haloMargin = std::max(state.detectionRadius, options.haloFixRadius) + 2;
            for (int x = haloMargin; x <= state.imageWidth - haloMargin - 1; ++x) {
                printPlainProgress(state, haloMargin, x);
                for (int y = haloMargin; y <= state.imageHeight - haloMargin - 1; ++y) {
                    const int score = state.primaryDetection(state, input, options.haloThreshold, x, y);
                    // A very hot score widens the halo repair by one; any other positive score
                    // uses haloFixRadius as set.
                    if (score > options.veryHotThreshold)
                        counters.haloReplaced += repairHalo(state, work, x, y, options.haloFixRadius + 1, 2);
                    else if (score > 0)
                        counters.haloReplaced += repairHalo(state, work, x, y, options.haloFixRadius, 2);
                }
            }
        }
        // Copying `work` back lets the next pass score the repaired image. After the last pass
        // `input` equals `work`, which is why both buffers are compared.
        copyImageRows(work, input);
    }
}

// Everything one run leaves behind: both image buffers, the per-pass counters and the captured
// standard output.
struct RunOutcome {
    ImageRows work;
    ImageRows input;
    PassStatistics statistics;
    std::string messages;
};

using PassRunner = std::function<void(const EngineOptions&, RunState&, PassStatistics&, ImageRows&, ImageRows&)>;

// Each run gets a fresh `work` of the original's size and its own copy of the original as `input`,
// so runs cannot see each other's writes. Note that the runner takes `input` before `work`, the
// reverse of the member order.
RunOutcome runWith(const PassRunner& runner, const ImageRows& original, const EngineOptions& options, SampleSpace space)
{
    RunOutcome outcome{ImageRows(original.width(), original.height()), copyOf(original), {}, {}};
    RunState state = makeRunState(original, options, space);
    // Verbosity 7 while capturing, so step and progress messages are compared too; it is set back
    // to 3 afterwards.
    setMessageVerbosity(7);
    testing::internal::CaptureStdout();
    runner(options, state, outcome.statistics, outcome.input, outcome.work);
    // Flushes the C stream so that text still buffered in stdout lands in the capture instead of
    // leaking into the next run's output.
    std::fflush(stdout);
    outcome.messages = testing::internal::GetCapturedStdout();
    setMessageVerbosity(3);
    return outcome;
}

// Flattens the five counters of every pass into one string. A mismatch then prints all counts at
// once, and a differing number of passes also shows as different strings.
std::string describeCounters(const PassStatistics& statistics)
{
    std::string text;
    for (const PassCounters& c : statistics.passes)
        for (std::int64_t count : {c.hotFound, c.rejectedBySecondary, c.veryHotFound, c.replaced, c.haloReplaced})
            text += std::to_string(count) + " ";
    return text;
}

// A label for failure messages plus a setter applied to default-constructed EngineOptions by
// optionsFor.
struct OptionsCase {
    const char* name;
    std::function<void(EngineOptions&)> set;
};

EngineOptions optionsFor(const OptionsCase& c)
{
    EngineOptions options;
    c.set(options);
    return options;
}

// Both algorithms are set and detectionCount is raised to 2, so the secondary detection actually
// runs.
void twoDetections(EngineOptions& options, int primary, int secondary)
{
    options.detectionAlgorithm1 = primary;
    options.detectionAlgorithm2 = secondary;
    options.detectionCount = 2;
}

// Every detection as primary and as secondary, every interpolation, several passes, both
// correction modes, radii that make the sweeps' margins differ, and the extreme thresholds.
const OptionsCase kOptionsCases[] = {
    {"defaults", [](EngineOptions&) {}},
    {"Border Detection", [](EngineOptions& o) { o.detectionAlgorithm1 = 0; }},
    {"Border Detection radius 1", [](EngineOptions& o) { o.detectionAlgorithm1 = 0, o.detectionRadius = 1; }},
    {"Border Detection radius 6, fix radius 2",
     [](EngineOptions& o) { o.detectionAlgorithm1 = 0, o.detectionRadius = 6, o.fixRadius = 2; }},
    {"Neighbor Detection (individual channels) as primary", [](EngineOptions& o) { o.detectionAlgorithm1 = 2; }},
    {"Neighbor then Border", [](EngineOptions& o) { twoDetections(o, 1, 0); }},
    {"Neighbor then individual channels", [](EngineOptions& o) { twoDetections(o, 1, 2); }},
    {"Border then Neighbor", [](EngineOptions& o) { twoDetections(o, 0, 1); }},
    {"Border then individual channels", [](EngineOptions& o) { twoDetections(o, 0, 2); }},
    {"Sobel Edge 2 Point", [](EngineOptions& o) { o.interpolationAlgorithm = 0; }},
    {"Border 2 Point, fix radius 1", [](EngineOptions& o) { o.interpolationAlgorithm = 1, o.fixRadius = 1; }},
    {"Border Average, fix radius 5", [](EngineOptions& o) { o.interpolationAlgorithm = 2, o.fixRadius = 5; }},
    {"Border 4 Point (writes nothing without a block)", [](EngineOptions& o) { o.interpolationAlgorithm = 4; }},
    {"three passes", [](EngineOptions& o) { o.numberOfPasses = 3; }},
    {"two passes, hot pixels only", [](EngineOptions& o) { o.numberOfPasses = 2, o.correctionMode = 1; }},
    {"halo fix radius 6", [](EngineOptions& o) { o.haloFixRadius = 6; }},
    {"halo fix radius 1, fix radius 8", [](EngineOptions& o) { o.haloFixRadius = 1, o.fixRadius = 8; }},
    {"threshold -1", [](EngineOptions& o) { o.hotThreshold = -1; }},
    {"threshold 0, Border Detection", [](EngineOptions& o) { o.hotThreshold = 0, o.detectionAlgorithm1 = 0; }},
    {"thresholds 255", [](EngineOptions& o) { o.hotThreshold = 255, o.haloThreshold = 255, o.veryHotThreshold = 255; }},
    {"low halo and very-hot thresholds",
     [](EngineOptions& o) { o.hotThreshold = 3, o.haloThreshold = 1, o.veryHotThreshold = 5; }},
};

// An empty description of differences means the two images are identical. The counters and the
// captured messages must match exactly as well.
void expectSameOutcome(const RunOutcome& expected, const RunOutcome& actual, const std::string& label)
{
    EXPECT_EQ(describeDifferences(expected.work, actual.work), "") << label << ": work";
    EXPECT_EQ(describeDifferences(expected.input, actual.input), "") << label << ": input";
    EXPECT_EQ(describeCounters(actual.statistics), describeCounters(expected.statistics)) << label;
    EXPECT_EQ(actual.messages, expected.messages) << label;
}

class SweepEquivalence : public testing::Test {
protected:
    // Resets the sweep thread count so that a count set by one test does not carry into the next.
    void TearDown() override { setSweepThreadCount(0); }
};

TEST_F(SweepEquivalence, EveryAlgorithmGivesThePlainResultOnOneAndOnSeveralThreads)
{
    // 263 columns, so that progress is printed; rows that split unevenly among the threads.
    const ImageRows photograph = makeTestPhotograph(263, 97, 11);
    for (const OptionsCase& c : kOptionsCases) {
        const EngineOptions options = optionsFor(c);
        for (SampleSpace space : {SampleSpace::Rgb, SampleSpace::YCbCr}) {
            const std::string label = std::string(c.name) + (space == SampleSpace::Rgb ? ", RGB" : ", YCbCr");
            const RunOutcome plain = runWith(runPlainPasses, photograph, options, space);
            // The first pass of the plain run must find something, or the comparison would pass
            // trivially. Threshold 255 is exempt because it may find nothing.
            const PassCounters& found = plain.statistics.pass(1);
            if (options.hotThreshold < 255) {
                EXPECT_GT(found.hotFound + found.veryHotFound, 0) << label << ": nothing to compare";
            }
            // Includes 1 thread, and thread counts that do not divide the 97 rows evenly.
            for (int threads : {1, 2, 3, 8}) {
                setSweepThreadCount(threads);
                const RunOutcome swept = runWith(runAutomaticPasses, photograph, options, space);
                expectSameOutcome(plain, swept, label + ", " + std::to_string(threads) + " threads");
            }
        }
    }
}

TEST_F(SweepEquivalence, ACameraPhotographGivesThePlainResult)
{
    const ImageRows photograph = testsupport::decodeTestJpeg(testsupport::fixturePath("exif-org_sony-d700.jpg"));
    // The subset is defaults, Border Detection, Neighbor then Border, Sobel Edge 2 Point and three
    // passes, all in YCbCr.
    const OptionsCase cases[] = {kOptionsCases[0], kOptionsCases[1], kOptionsCases[5], kOptionsCases[9],
                                 kOptionsCases[13]};
    for (const OptionsCase& c : cases) {
        const EngineOptions options = optionsFor(c);
        const RunOutcome plain = runWith(runPlainPasses, photograph, options, SampleSpace::YCbCr);
        for (int threads : {1, 2}) {
            setSweepThreadCount(threads);
            const RunOutcome swept = runWith(runAutomaticPasses, photograph, options, SampleSpace::YCbCr);
            expectSameOutcome(plain, swept, std::string(c.name) + ", " + std::to_string(threads) + " threads");
        }
    }
}

// Adapts the logging entry point to the PassRunner shape by capturing the log by reference, so the
// caller can inspect the log after the run.
RunOutcome runLoggingInput(const ImageRows& original, const EngineOptions& options, PixelUndoLog& log)
{
    return runWith([&](const EngineOptions& o, RunState& state, PassStatistics& statistics, ImageRows& input,
                       ImageRows& work) { runAutomaticPassesLoggingInput(o, state, statistics, input, work, log); },
                   original, options, SampleSpace::YCbCr);
}

// The block-exact save relies on the log of the writes to `input`: undone, it gives the input back,
// and it lists every pixel the repair changed. Keeping it changes nothing else of the run.
TEST_F(SweepEquivalence, TheInputUndoLogGivesTheInputBackAndListsEveryChangedPixel)
{
    const ImageRows photograph = makeTestPhotograph(263, 97, 11);
    // The two Isolated Pixel Detection cases appear only here, where the logged run is compared
    // with an unlogged automatic run rather than with the plain algorithm.
    std::vector<OptionsCase> cases(std::begin(kOptionsCases), std::end(kOptionsCases));
    cases.push_back({"Isolated Pixel Detection", [](EngineOptions& o) { o.detectionAlgorithm1 = 3; }});
    cases.push_back({"Isolated Pixel Detection, two passes, hot pixels only",
                     [](EngineOptions& o) { o.detectionAlgorithm1 = 3, o.numberOfPasses = 2, o.correctionMode = 1; }});
    for (const OptionsCase& c : cases) {
        const EngineOptions options = optionsFor(c);
        // Runs before any thread count is set in this loop, so the reference uses whatever count
        // TearDown left.
        const RunOutcome unlogged = runWith(runAutomaticPasses, photograph, options, SampleSpace::YCbCr);
        for (int threads : {1, 3}) {
            setSweepThreadCount(threads);
            const std::string label = std::string(c.name) + ", " + std::to_string(threads) + " threads";
            PixelUndoLog log(true);
            const RunOutcome logged = runLoggingInput(photograph, options, log);
            EXPECT_TRUE(log.keeping()) << label;
            expectSameOutcome(unlogged, logged, label);

            // Undoing the log on a copy of the final `input` must give back the original
            // photograph exactly.
            ImageRows restored = copyOf(logged.input);
            log.undo(restored);
            EXPECT_EQ(describeDifferences(photograph, restored), "") << label;

            // One flag per pixel, indexed y * width + x. Any pixel whose final `work` differs from
            // the photograph in any of its three bytes must have been listed.
            std::vector<bool> listed(static_cast<std::size_t>(photograph.width()) * photograph.height(), false);
            log.forEachPixel(
                [&](int x, int y) { listed[static_cast<std::size_t>(y) * photograph.width() + x] = true; });
            for (int y = 0; y < photograph.height(); ++y)
                for (int x = 0; x < photograph.width(); ++x)
                    if (!listed[static_cast<std::size_t>(y) * photograph.width() + x] &&
                        !std::equal(photograph.pixel(x, y), photograph.pixel(x, y) + 3, logged.work.pixel(x, y)))
                        ADD_FAILURE() << label << ": (" << x << "," << y << ") changed but not logged";
        }
    }
}

// A log that would outgrow its budget, on any pass, gives up; the run goes on as without it. (The
// bands of a pass share the budget, so a log may give up a little before it is full.)
TEST_F(SweepEquivalence, AnInputUndoLogGivesUpPastItsBudgetAndChangesNothingElse)
{
    const ImageRows photograph = makeTestPhotograph(263, 97, 11);
    EngineOptions options;
    options.numberOfPasses = 3;
    // The unlogged reference is taken before the thread count is set to 3, so it also checks that
    // the count does not change the result.
    const RunOutcome unlogged = runWith(runAutomaticPasses, photograph, options, SampleSpace::YCbCr);
    setSweepThreadCount(3);
    PixelUndoLog unbounded(true);
    runLoggingInput(photograph, options, unbounded);
    // `records` is the number of pixels forEachPixel visits for a log with no budget. Each budget
    // below is measured against it.
    std::size_t records = 0;
    unbounded.forEachPixel([&](int, int) { ++records; });
    // With more than one record, records - 1 is a nonzero budget that is still too small, distinct
    // from the 1 and 0 cases.
    ASSERT_GT(records, 1u);
    // A budget of 64 times the need keeps the log, while one short of the need, 1 and 0 all give
    // up. Every budget must leave the run's images, counters and messages as in the unlogged run.
    for (const auto& [budget, keeps] : {std::pair{64 * records, true}, std::pair{records - 1, false},
                                        std::pair{std::size_t{1}, false}, std::pair{std::size_t{0}, false}}) {
        PixelUndoLog log(true, budget);
        expectSameOutcome(unlogged, runLoggingInput(photograph, options, log), "budget " + std::to_string(budget));
        EXPECT_EQ(log.keeping(), keeps) << "budget " << budget;
    }
}

TEST_F(SweepEquivalence, TinyImagesAndMoreThreadsThanRows)
{
    // A 3 x 3 image is smaller than twice the default margin of 4, so neither sweep visits any
    // pixel. A 9 x 9 image leaves exactly column 4 and row 4. All of these images have fewer rows
    // than the 16 threads.
    for (const auto& [width, height] : {std::pair{9, 9}, std::pair{12, 40}, std::pair{40, 10}, std::pair{3, 3}}) {
        const ImageRows photograph = makeTestPhotograph(width, height, 3);
        const RunOutcome plain = runWith(runPlainPasses, photograph, EngineOptions{}, SampleSpace::Rgb);
        setSweepThreadCount(16);
        const RunOutcome swept = runWith(runAutomaticPasses, photograph, EngineOptions{}, SampleSpace::Rgb);
        expectSameOutcome(plain, swept, std::to_string(width) + " x " + std::to_string(height));
    }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// The process's address space in bytes, from /proc/self/statm (its first field, in pages).
std::size_t currentAddressSpaceBytes()
{
    // If the file cannot be opened or read, `pages` stays 0 and the function returns 0.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The sweeps keep lists of what they find; when those cannot grow, the run ends with a message
// instead of an abort. A grid of single hot pixels, one in four, makes the lists some 15 MB long;
// the child's address space is capped at 1 MB above what it uses before the run.
TEST(SweepMemoryDeathTest, ARunOutOfMemoryForItsFindingsEndsWithAMessage)
{
    // A grey 2000 x 1500 image with a bright pixel at every even x and even y gives 1000 x 750 =
    // 750,000 isolated hot pixels.
    ImageRows input = testsupport::makeImage(2000, 1500, 40, 40, 40);
    for (int y = 0; y < input.height(); y += 2)
        for (int x = 0; x < input.width(); x += 2)
            testsupport::setPixel(input, x, y, 250, 250, 250);
    ImageRows work(input.width(), input.height());
    copyImageRows(input, work);  // touch it now, so that the cap falls on the lists alone
    RunState state = makeRunState(input, EngineOptions{});
    PassStatistics statistics;
    // Runs in the death-test child. It uses one thread and verbosity 0, so stderr holds only the
    // exit message. It lowers the soft address-space limit to 1 MiB above current use, then prints
    // the EngineExit's text and exits with its status.
    auto runCapped = [&] {
        setSweepThreadCount(1);
        setMessageVerbosity(0);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(currentAddressSpaceBytes()) + 1024 * 1024;
        setrlimit(RLIMIT_AS, &limit);
        const EngineExit exit =
            testsupport::engineExitOf([&] { runAutomaticPasses(EngineOptions{}, state, statistics, input, work); });
        std::fputs(exit.what(), stderr);
        std::exit(exit.status());
    };
    // Status 255 is how a status of -1 appears through the 8-bit exit code; the whole of stderr
    // must be the message.
    EXPECT_EXIT(runCapped(), testing::ExitedWithCode(255), "^Memory allocation error$");
}
#endif

}  // namespace
