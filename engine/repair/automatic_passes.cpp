#include "repair/automatic_passes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "common/pass_statistics.h"
#include "common/pixel_undo_log.h"
#include "common/row_arrival.h"
#include "repair/candidates.h"
#include "repair/colour_halo.h"
#include "repair/detection.h"
#include "repair/halo.h"
#include "repair/interpolation.h"
#include "repair/isolated_detection.h"

// A pass is the hot-pixel sweep and then the halo sweep, each over columns (outer) and rows
// (inner). Both detect on `input`, which the pass does not change, and the hot-pixel repairs
// write only the pixel they repair, so detection and hot-pixel repair run row by row in bands on
// several threads. The halo repairs read each other's ramps in `work`; they run afterwards on one
// thread, in the sweep's column order, from the centres the bands found.

namespace {

// Columns and rows closer than `margin` to an edge are left alone by a sweep.
struct SweepArea {
    int margin;
    int lastColumn;
    int lastRow;

    bool containsRow(int y) const { return y >= margin && y <= lastRow; }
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

void printSweepProgress(const RunState& state, const SweepArea& area)
{
    for (int x = area.margin; x <= area.lastColumn; ++x)
        printProgress(state, area, x);
}

struct PixelPosition {
    int x;
    int y;
};

struct HaloCentre {
    int x;
    int y;
    int radius;  // haloFixRadius, or one more for a very hot centre
};

// What one band of rows found and did.
struct BandFindings {
    PassCounters counters;                // of the hot-pixel sweep
    std::vector<PixelPosition> repaired;  // pixels the interpolation was asked to write, row by row
    std::vector<HaloCentre> haloCentres;  // row by row, left to right
    std::vector<SpotRepair> spotRepairs;  // Isolated Pixel Detection's spots, row by row
    // repaired[copiedFrom .. copiedTo - 1] are back in `input` already (see copySettledRepairs).
    bool copying = false;
    std::size_t copiedFrom = 0;
    std::size_t copiedTo = 0;
    PixelUndoLog inputUndo;  // the band's writes to `input`
};

// How one pass sweeps.
struct PassPlan {
    SweepArea hotArea;
    bool halos;
    SweepArea haloArea;
    bool copyRows;  // the first pass makes `work` a copy of `input` on the way
    CandidateScreen screen;
    IntensityKind measure;
    int hotThreshold;  // what the hot sweep judges at: -t, or isolatedHotThreshold of it
};

constexpr std::uint8_t kHotCandidate = kFirstCandidate;
constexpr std::uint8_t kHaloCandidate = kSecondCandidate;

// Marks the candidates of row y for the sweeps that cover it, with both thresholds in one go over
// the columns of either sweep, then drops the marks outside each sweep's area. Returns false when
// no sweep covers the row.
bool markRowCandidates(const EngineOptions& options, const RunState& state, const PassPlan& plan,
                       IntensityWindow& window, int y, std::vector<std::uint8_t>& flags)
{
    const bool hotRow = plan.hotArea.containsRow(y);
    const bool haloRow = plan.halos && plan.haloArea.containsRow(y);
    if (!hotRow && !haloRow)
        return false;
    if (plan.screen != CandidateScreen::None)
        window.centreOn(y);
    // Only flags[first .. last] are ever written, and all of them for every row: the rest stay 0.
    const int first = std::min(plan.hotArea.margin, plan.haloArea.margin);
    const int last = std::max(plan.hotArea.lastColumn, plan.haloArea.lastColumn);
    if (first > last)
        return false;
    markCandidates(plan.screen, window, y, state.detectionRadius, plan.hotThreshold, options.haloThreshold, first, last,
                   flags.data());
    if (plan.screen == CandidateScreen::Isolated)
        markColourCellCandidates(window.image(), window.measure() == IntensityKind::ThreeTimesY, state.chromaCell, y,
                                 first, last, flags.data(), window.colourPlanes());
    auto keepWithin = [&](bool rowSwept, const SweepArea& area, std::uint8_t bit) {
        const std::uint8_t clear = static_cast<std::uint8_t>(~bit);
        auto clearColumns = [&](int from, int to) {
            for (int x = from; x <= to; ++x)
                flags[static_cast<std::size_t>(x)] &= clear;
        };
        if (!rowSwept) {
            clearColumns(first, last);
            return;
        }
        // Only the columns outside the area: the rest of the row is most of it.
        clearColumns(first, std::min(last, area.margin - 1));
        clearColumns(std::max(first, area.lastColumn + 1), last);
    };
    if (!hotRow || plan.hotArea.margin != first || plan.hotArea.lastColumn != last)
        keepWithin(hotRow, plan.hotArea, kHotCandidate);
    if (!haloRow || plan.haloArea.margin != first || plan.haloArea.lastColumn != last)
        keepWithin(haloRow, plan.haloArea, kHaloCandidate);
    return true;
}

// Writes the spots' repairs into `work` on one thread, in the sweep's row order, as they may reach
// into the rows of the next band; a spot found at several of its pixels, in one band or two, is
// written once. Returns the number of pixels written.
std::int64_t writeSpotRepairs(const std::vector<BandFindings>& bands, ImageRows& work)
{
    std::vector<const SpotRepair*> written;
    std::int64_t count = 0;
    for (const BandFindings& band : bands) {
        for (const SpotRepair& repair : band.spotRepairs) {
            // The pixels of one spot lie within two rows of each other, and the spots come in the
            // order of the rows they were found at.
            bool repeated = false;
            for (auto earlier = written.rbegin();
                 earlier != written.rend() && (*earlier)->box.top >= repair.box.top - 3; ++earlier)
                repeated = repeated || (*earlier)->box == repair.box;
            if (repeated)
                continue;
            count += writeSpotRepair(repair, work);
            written.push_back(&repair);
        }
    }
    return count;
}

void examineCandidate(const EngineOptions& options, const RunState& state, const PassPlan& plan,
                      const IntensityWindow& window, std::uint8_t flag, int x, int y, const ImageRows& input,
                      ImageRows& work, BandFindings& findings)
{
    // With a screen, the intensities are at hand in the window: the detection is scored from them,
    // and Neighbor Median takes its median from the same neighbourhood.
    const bool fromWindow = scoresFromWindow(plan.screen);
    const Neighborhood neighborhood = fromWindow ? neighborhoodFromWindow(window, x, y) : Neighborhood{};
    const bool spots = state.primaryDetectionKind == DetectionKind::IsolatedPixel;
    auto primaryScore = [&](int threshold) {
        if (spots)
            return findIsolatedSpot(state, input, threshold, x, y, &window.colourPlanes()).score;
        if (!fromWindow)
            return state.primaryDetection(state, input, threshold, x, y);
        return scoreFromWindow(plan.screen, window, neighborhood, state.detectionRadius, threshold, x, y);
    };
    // Isolated Pixel Detection only grows stricter with its threshold: a pixel that scores 0 at
    // the hot threshold scores 0 at any higher halo threshold too.
    bool haloRuledOut = false;
    if (flag & kHotCandidate) {
        const IsolatedSpot spot =
            spots ? findIsolatedSpot(state, input, plan.hotThreshold, x, y, &window.colourPlanes()) : IsolatedSpot{};
        haloRuledOut = spots && spot.score == 0 && plan.hotThreshold <= options.haloThreshold;
        const HotPixelScore hot = confirmHotPixel(state, input, plan.hotThreshold, x, y,
                                                  spots ? spot.score : primaryScore(plan.hotThreshold));
        if (hot.rejectedBySecondary)
            ++findings.counters.rejectedBySecondary;
        if (hot.score > 0) {
            if (hot.score > options.veryHotThreshold)
                ++findings.counters.veryHotFound;
            else
                ++findings.counters.hotFound;
            // Counted when written (writeSpotRepairs). Interpolated now, while `input` around the
            // spot is as the pass found it.
            if (spots)
                findings.spotRepairs.push_back(interpolateSpot(state, input, spot.box, 1));
            else if (fromWindow && state.interpolationKind == InterpolationKind::NeighborMedian)
                findings.counters.replaced +=
                    neighborMedianOf(neighborhood.neighbors, neighborhood.fourthLargest, input, work, x, y);
            else
                findings.counters.replaced += state.interpolation(state, input, work, x, y, nullptr);
            findings.repaired.push_back({x, y});
        }
    }
    if ((flag & kHaloCandidate) && !haloRuledOut) {
        const int score = primaryScore(options.haloThreshold);
        if (score > options.veryHotThreshold)
            findings.haloCentres.push_back({x, y, options.haloFixRadius + 1});
        else if (score > 0)
            findings.haloCentres.push_back({x, y, options.haloFixRadius});
    }
}

// The only way the passes write `input`, so that `undo` sees every write.
void copyBack(const ImageRows& work, ImageRows& input, int x, int y, PixelUndoLog& undo)
{
    undo.record(input, x, y);
    std::memcpy(input.pixel(x, y), work.pixel(x, y), 3);
}

// How far from its row a pixel's detection and interpolation read `input`: the engine's detections
// read up to detectionReach, its interpolations up to fixRadius.
int inputReach(const RunState& state)
{
    return std::max({detectionReach(state), state.fixRadius, 1});
}

// Copies the band's repairs in rows up to `settledRow` into `input` while those rows are still in
// the cache: rows that no reading of this band reaches any more and that lie out of reach of the
// neighbouring bands. The rest waits for copyRepairsBack.
void copySettledRepairs(const RunState& state, RowBand band, int settledRow, const ImageRows& work, ImageRows& input,
                        BandFindings& findings)
{
    const int firstSettledRow = band.firstRow + inputReach(state);
    settledRow = std::min(settledRow, band.endRow - 1 - inputReach(state));
    if (settledRow < firstSettledRow)
        return;
    const std::vector<PixelPosition>& repaired = findings.repaired;
    if (!findings.copying) {
        const auto first = std::find_if(repaired.begin(), repaired.end(),
                                        [&](const PixelPosition& pixel) { return pixel.y >= firstSettledRow; });
        findings.copiedFrom = findings.copiedTo = static_cast<std::size_t>(first - repaired.begin());
        findings.copying = true;
    }
    for (; findings.copiedTo < repaired.size() && repaired[findings.copiedTo].y <= settledRow; ++findings.copiedTo)
        copyBack(work, input, repaired[findings.copiedTo].x, repaired[findings.copiedTo].y, findings.inputUndo);
}

// Detection for both sweeps and the hot-pixel repairs of rows band.firstRow .. band.endRow - 1.
// Writes only those rows of `work` and of `input`.
void sweepBand(const EngineOptions& options, const RunState& state, const PassPlan& plan, RowBand band,
               ImageRows& input, ImageRows& work, BandFindings& findings)
{
    IntensityWindow window(input, plan.measure, candidateScreenReach(plan.screen, state.detectionRadius));
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(std::max(state.imageWidth, 0)) + 8, 0);
    for (int y = band.firstRow; y < band.endRow; ++y) {
        if (plan.copyRows)
            std::memcpy(work.row(y), input.row(y), input.rowSize());
        if (!markRowCandidates(options, state, plan, window, y, flags))
            continue;
        forEachMarked(flags.data(), state.imageWidth, [&](int x, std::uint8_t flag) {
            examineCandidate(options, state, plan, window, flag, x, y, input, work, findings);
        });
        copySettledRepairs(state, band, y - inputReach(state), work, input, findings);
    }
}

// The halo repairs in the sweep's order, columns outer and rows inner: the bands' centres are
// sorted by column, keeping their top-to-bottom order within a column.
std::int64_t repairHalos(const RunState& state, const SweepArea& area, const std::vector<BandFindings>& bands,
                         ImageRows& work)
{
    const std::size_t columns = static_cast<std::size_t>(std::max(state.imageWidth, 0));
    std::vector<std::size_t> columnStart(columns + 1, 0);
    for (const BandFindings& band : bands)
        for (const HaloCentre& centre : band.haloCentres)
            ++columnStart[static_cast<std::size_t>(centre.x) + 1];
    for (std::size_t x = 0; x < columns; ++x)
        columnStart[x + 1] += columnStart[x];
    std::vector<HaloCentre> byColumn(columnStart[columns]);
    std::vector<std::size_t> next(columnStart.begin(), columnStart.end() - 1);
    for (const BandFindings& band : bands)
        for (const HaloCentre& centre : band.haloCentres)
            byColumn[next[static_cast<std::size_t>(centre.x)]++] = centre;

    std::int64_t replaced = 0;
    for (int x = area.margin; x <= area.lastColumn; ++x) {
        printProgress(state, area, x);
        const std::size_t column = static_cast<std::size_t>(x);
        for (std::size_t index = columnStart[column]; index < columnStart[column + 1]; ++index) {
            const HaloCentre& centre = byColumn[index];
            replaced += repairHalo(state, work, centre.x, centre.y, centre.radius, 2);
        }
    }
    return replaced;
}

// The colour repairs around every pixel the bands repaired, in the sweep's row order. Returns the
// number of neighbouring pixels recoloured; `recoloured` lists every pixel written.
int repairColourHalos(const RunState& state, const std::vector<BandFindings>& bands, bool neighbors,
                      const ImageRows& input, ImageRows& work, std::vector<ColourHaloPixel>& recoloured)
{
    int neighborsWritten = 0;
    for (const BandFindings& band : bands) {
        for (const PixelPosition& pixel : band.repaired) {
            const std::size_t before = recoloured.size();
            repairColourHalo(state, input, work, pixel.x, pixel.y, neighbors, recoloured);
            for (std::size_t index = before; index < recoloured.size(); ++index)
                if (recoloured[index].x != pixel.x || recoloured[index].y != pixel.y)
                    ++neighborsWritten;
        }
    }
    return neighborsWritten;
}

// `input` becomes a copy of `work` again: they differ at most in the pixels the pass repaired and
// in the arms of the halo centres' crosses. Each band copies the rest of its repaired pixels, which
// lie in its rows; the halo arms and the spots may cross into other bands and are copied on one thread.
// `undo` takes the bands' logs and then logs the copies made on one thread.
void copyRepairsBack(std::vector<BandFindings>& bands, const ImageRows& work, ImageRows& input, PixelUndoLog& undo)
{
    runTasksInParallel(static_cast<int>(bands.size()), [&](int band) {
        BandFindings& findings = bands[static_cast<std::size_t>(band)];
        for (std::size_t index = 0; index < findings.repaired.size(); ++index)
            if (index < findings.copiedFrom || index >= findings.copiedTo)
                copyBack(work, input, findings.repaired[index].x, findings.repaired[index].y, findings.inputUndo);
    });
    // The bands wrote different pixels, so their logs may follow one another in any order.
    for (const BandFindings& band : bands)
        undo.append(band.inputUndo);
    for (const BandFindings& band : bands) {
        for (const SpotRepair& repair : band.spotRepairs)
            for (int y = repair.box.top; y <= repair.box.bottom; ++y)
                for (int x = repair.box.left; x <= repair.box.right; ++x)
                    copyBack(work, input, x, y, undo);
        for (const HaloCentre& centre : band.haloCentres) {
            for (int i = 1; i < centre.radius; ++i) {
                copyBack(work, input, centre.x, centre.y - i, undo);
                copyBack(work, input, centre.x, centre.y + i, undo);
                copyBack(work, input, centre.x - i, centre.y, undo);
                copyBack(work, input, centre.x + i, centre.y, undo);
            }
        }
    }
}

// One pass's sweep of the bands, on threads until finish(). With `arrival`, each band waits until
// every row it reads has arrived.
class PassSweep {
public:
    PassSweep(const EngineOptions& options, const RunState& state, const PassPlan& plan, ImageRows& input,
              ImageRows& work, PixelUndoLog& inputUndo, RowArrival* arrival)
        : bands_(splitRowsForThreads(state.imageHeight)), findings_(bands_.size()),
          // The tasks outlive this constructor: they hold the addresses of what they use.
          tasks_(static_cast<int>(bands_.size()), [this, options = &options, state = &state, plan = &plan,
                                                   input = &input, work = &work, arrival](int index) {
              const RowBand band = bands_[static_cast<std::size_t>(index)];
              // Two rows to spare beyond the farthest reading, for the spots' rings.
              const int rowsRead = std::min(band.endRow + inputReach(*state) + 2, state->imageHeight);
              if (arrival != nullptr && !arrival->waitFor(rowsRead))
                  return;  // the reading failed: the run ends without this pass
              sweepBand(*options, *state, *plan, band, *input, *work, findings_[static_cast<std::size_t>(index)]);
          })
    {
        // The bands share what is left of the log's budget, so that all the logs together stay within it.
        const std::size_t bandRecords = inputUndo.recordsLeft() / std::max<std::size_t>(findings_.size(), 1);
        for (BandFindings& band : findings_)
            band.inputUndo = PixelUndoLog(inputUndo.keeping(), bandRecords);
    }
    void startHelpers(int helpers) { tasks_.startHelpers(std::min(helpers, static_cast<int>(bands_.size()))); }
    std::vector<BandFindings>& finish()
    {
        tasks_.finish();
        return findings_;
    }

private:
    std::vector<RowBand> bands_;
    std::vector<BandFindings> findings_;
    ParallelTasks tasks_;
};

void runPass(const RunState& state, PassCounters& counters, const PassPlan& plan, ImageRows& input, ImageRows& work,
             PixelUndoLog& inputUndo, PassSweep& sweep)
{
    printMessage(kStepMessages, "Processing hot pixels...Pass #%d", state.currentPass);
    std::vector<BandFindings>& findings = sweep.finish();
    printSweepProgress(state, plan.hotArea);
    counters.replaced += writeSpotRepairs(findings, work);
    for (const BandFindings& band : findings) {
        counters.hotFound += band.counters.hotFound;
        counters.rejectedBySecondary += band.counters.rejectedBySecondary;
        counters.veryHotFound += band.counters.veryHotFound;
        counters.replaced += band.counters.replaced;
    }

    if (plan.halos) {
        printMessage(kStepMessages, "Removing halos...Pass #%d", state.currentPass);
        counters.haloReplaced += repairHalos(state, plan.haloArea, findings, work);
    }
    copyRepairsBack(findings, work, input, inputUndo);

    // Isolated spots are found in any colour channel, and JPEG smears a spot's colour wider than the
    // spot. Only now is `input` the same whatever the number of threads: the bands copy their
    // repairs back as they go.
    if (state.primaryDetectionKind == DetectionKind::IsolatedPixel) {
        std::vector<ColourHaloPixel> recoloured;
        counters.haloReplaced += repairColourHalos(state, findings, plan.halos, input, work, recoloured);
        for (const ColourHaloPixel& pixel : recoloured)
            copyBack(work, input, pixel.x, pixel.y, inputUndo);
    }
}

}  // namespace

int progressPercent(int column, int rowsSwept, std::int64_t pixelCount)
{
    return static_cast<int>(std::int64_t{100} * column * rowsSwept / pixelCount);
}

int runAutomaticPasses(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
                       ImageRows& work)
{
    PixelUndoLog notKept;
    return runAutomaticPassesLoggingInput(options, state, statistics, input, work, notKept);
}

int runAutomaticPassesLoggingInput(const EngineOptions& options, RunState& state, PassStatistics& statistics,
                                   ImageRows& input, ImageRows& work, PixelUndoLog& inputUndo)
{
    return AutomaticRepair(options, state, statistics, input, work, inputUndo).run();
}

struct AutomaticRepair::Impl {
    Impl(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input, ImageRows& work,
         PixelUndoLog& inputUndo)
        : options(options), state(state), statistics(statistics), input(input), work(work), inputUndo(inputUndo)
    {
    }
    ~Impl()
    {
        // Helpers still waiting for rows stop waiting; the sweep's destructor then waits for them.
        if (arrival != nullptr)
            arrival->stop();
    }
    // The algorithms are bound in `state` by the time the first pass starts.
    void planPasses()
    {
        plan.hotArea = sweepArea(state, std::max(detectionReach(state), state.fixRadius) + 1);
        plan.halos = options.correctionMode != 1;
        plan.haloArea = sweepArea(state, std::max(detectionReach(state), options.haloFixRadius) + 2);
        plan.measure = state.intensityKind;
        plan.screen = candidateScreenFor(state.primaryDetectionKind, plan.measure);
        plan.hotThreshold = state.primaryDetectionKind == DetectionKind::IsolatedPixel
                                ? isolatedHotThreshold(options.hotThreshold)
                                : options.hotThreshold;
    }
    PassSweep& startSweep(int pass, RowArrival* rows, int helpers)
    {
        if (pass == 1)
            planPasses();
        state.currentPass = pass;
        plan.copyRows = pass == 1;
        sweep.reset();
        sweep = std::make_unique<PassSweep>(options, state, plan, input, work, inputUndo, rows);
        sweep->startHelpers(helpers);
        return *sweep;
    }

    const EngineOptions& options;
    RunState& state;
    PassStatistics& statistics;
    ImageRows& input;
    ImageRows& work;
    PixelUndoLog& inputUndo;
    PassPlan plan;
    RowArrival* arrival = nullptr;
    std::unique_ptr<PassSweep> sweep;  // the pass under way
};

AutomaticRepair::AutomaticRepair(const EngineOptions& options, RunState& state, PassStatistics& statistics,
                                 ImageRows& input, ImageRows& work, PixelUndoLog& inputUndo)
    : impl_(std::make_unique<Impl>(options, state, statistics, input, work, inputUndo))
{
}

AutomaticRepair::~AutomaticRepair() = default;

void AutomaticRepair::startWhileReading(RowArrival& arrival)
{
    if (impl_->options.numberOfPasses < 1)
        return;
    impl_->arrival = &arrival;
    try {
        // The reading keeps the calling thread busy until it has read the last row.
        impl_->startSweep(1, &arrival, sweepThreadCount() - 1);
    } catch (const std::bad_alloc&) {
        fatalError("Memory allocation error");
    }
}

int AutomaticRepair::run()
{
    Impl& repair = *impl_;
    try {
        for (int pass = 1; pass <= repair.options.numberOfPasses; ++pass) {
            PassSweep& sweep = pass == 1 && repair.sweep != nullptr
                                   ? *repair.sweep
                                   : repair.startSweep(pass, nullptr, sweepThreadCount() - 1);
            runPass(repair.state, repair.statistics.pass(pass), repair.plan, repair.input, repair.work,
                    repair.inputUndo, sweep);
        }
        repair.sweep.reset();
    } catch (const std::bad_alloc&) {
        // The lists of what the sweeps found grow with what there is to repair.
        fatalError("Memory allocation error");
    }
    if (repair.options.numberOfPasses < 1)
        copyImageRows(repair.input, repair.work);
    return 0;
}
