#include "repair/automatic_passes.h"

#include <algorithm>
#include <cstdint>

#include "imagefiles/image_rows.h"
#include "repair/detection.h"
#include "repair/halo.h"
#include "run/engine_options.h"
#include "run/messages.h"
#include "run/pass_statistics.h"

namespace {

// Columns and rows closer than `margin` to an edge are left alone by a sweep.
struct SweepArea {
    int margin;
    int lastColumn;
    int lastRow;
};

SweepArea sweepArea(const RunState& state, int margin)
{
    return {margin, state.imageWidth - margin - 1, state.imageHeight - margin - 1};
}

// Every 100th column, the share of the image swept so far. The row factor is where the row loop of
// the previous column stopped.
void printProgress(const RunState& state, const SweepArea& area, int x)
{
    if (x % 100 != 0 || !messageLevelEnabled(kProgressMessages))
        return;
    const int rowsSwept = std::max(area.margin, state.imageHeight - area.margin);
    printMessage(kProgressMessages, "%d percent complete", progressPercent(x, rowsSwept, state.pixelCount));
}

void sweepHotPixels(const EngineOptions& options, const RunState& state, PassCounters& counters,
                    const ImageRows& input, ImageRows& work)
{
    const SweepArea area = sweepArea(state, std::max(state.detectionRadius, state.fixRadius) + 1);
    printMessage(kStepMessages, "Processing hot pixels...Pass #%d", state.currentPass);
    for (int x = area.margin; x <= area.lastColumn; ++x) {
        printProgress(state, area, x);
        for (int y = area.margin; y <= area.lastRow; ++y) {
            const HotPixelScore hot = scoreHotPixel(state, input, options.hotThreshold, x, y);
            if (hot.rejectedBySecondary)
                ++counters.rejectedBySecondary;
            if (hot.score <= 0)
                continue;
            if (hot.score > options.veryHotThreshold)
                ++counters.veryHotFound;
            else
                ++counters.hotFound;
            counters.replaced += state.interpolation(state, input, work, x, y, nullptr);
        }
    }
}

// Halo centres are found in the unrepaired `input`; the ramps are drawn in `work`, where later
// centres of the sweep see the ramps of earlier ones.
void sweepHalos(const EngineOptions& options, const RunState& state, PassCounters& counters,
                const ImageRows& input, ImageRows& work)
{
    const SweepArea area = sweepArea(state, std::max(state.detectionRadius, options.haloFixRadius) + 2);
    printMessage(kStepMessages, "Removing halos...Pass #%d", state.currentPass);
    for (int x = area.margin; x <= area.lastColumn; ++x) {
        printProgress(state, area, x);
        for (int y = area.margin; y <= area.lastRow; ++y) {
            const int score = state.primaryDetection(state, input, options.haloThreshold, x, y);
            if (score > options.veryHotThreshold)
                counters.haloReplaced += repairHalo(state, work, x, y, options.haloFixRadius + 1, 2);
            else if (score > 0)
                counters.haloReplaced += repairHalo(state, work, x, y, options.haloFixRadius, 2);
        }
    }
}

}  // namespace

int progressPercent(int column, int rowsSwept, std::int64_t pixelCount)
{
    return static_cast<int>(std::int64_t{100} * column * rowsSwept / pixelCount);
}

int runAutomaticPasses(const EngineOptions& options, RunState& state, PassStatistics& statistics,
                       ImageRows& input, ImageRows& work)
{
    copyImageRows(input, work);
    for (int pass = 1; pass <= options.numberOfPasses; ++pass) {
        state.currentPass = pass;
        PassCounters& counters = statistics.pass(pass);
        // Detection reads `input` only, so a pass never sees its own repairs.
        sweepHotPixels(options, state, counters, input, work);
        if (options.correctionMode != 1)
            sweepHalos(options, state, counters, input, work);
        copyImageRows(work, input);
    }
    return 0;
}
