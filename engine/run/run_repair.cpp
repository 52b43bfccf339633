#include "run/run_repair.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "common/engine_options.h"
#include "common/image_info.h"
#include "common/messages.h"
#include "common/pass_statistics.h"
#include "common/pixel_undo_log.h"
#include "common/reports.h"
#include "common/row_arrival.h"
#include "common/run_state.h"
#include "imagefiles/bmp_output.h"
#include "imagefiles/jpeg_block_exact_output.h"
#include "imagefiles/jpeg_input.h"
#include "imagefiles/jpeg_output.h"
#include "imagefiles/output_file.h"
#include "imagefiles/quantisation_fit.h"
#include "maps/dark_frame.h"
#include "maps/pixel_map.h"
#include "repair/algorithm_selection.h"
#include "repair/automatic_passes.h"
#include "run/time_stamps.h"

namespace {

constexpr int kLibraryError = -1;

// The samples the repair works on, or none for a colour space it cannot work in.
std::optional<SampleSpace> sampleSpaceFor(int outputColorSpace)
{
    if (outputColorSpace == kColorSpaceRgb)
        return SampleSpace::Rgb;
    if (outputColorSpace == kColorSpaceYCbCr)
        return SampleSpace::YCbCr;
    return std::nullopt;
}

void invertRow(ImageRows& image, int y)
{
    std::uint8_t* row = image.row(y);
    for (std::size_t i = 0; i < image.rowSize(); ++i)
        row[i] = static_cast<std::uint8_t>(255 - row[i]);
}

bool repairsAutomatically(const EngineOptions& options)
{
    return !options.usePixelMapFile && !options.useDarkFrameImage;
}

// The repairs are re-encoded with the input's own tables in the colour space they were made in, so
// the quantisation they meet is known beforehand.
bool savesWithInputQuantisation(const EngineOptions& options, std::optional<SampleSpace> sampleSpace)
{
    return options.outputFormat != kOutputBmp && options.quality == 0 && sampleSpace == SampleSpace::YCbCr;
}

// Isolated Pixel Detection's repairs, and those of a map learned from photographs, are fitted to
// that quantisation; the repairs of other maps are encoded plainly.
bool fitsRepairsToQuantisation(const EngineOptions& options, const RunState& state,
                               std::optional<SampleSpace> sampleSpace)
{
    return repairsAutomatically(options) && state.primaryDetectionKind == DetectionKind::IsolatedPixel &&
           savesWithInputQuantisation(options, sampleSpace);
}

// Reads every row of the input into `rows`, for the first time or `again` from the coefficients the
// decoder keeps. False after a library error.
bool readInputRows(InputJpeg& inputJpeg, ImageRows& rows, bool again, const RowsRead& rowsDone = {})
{
    const int rowsRead = again ? inputJpeg.readAllRowsAgain(rows) : inputJpeg.readAllRows(rows, rowsDone);
    if (rowsRead < 0)
        return false;
    if (rowsRead < rows.height())
        fatalError("Problem reading input file");
    return true;
}

// `inputUndo` logs the automatic passes' writes to `input`; `learnedMapRepairs` the pixels a learned
// map's repair changed in `work`.
void repair(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
            ImageRows& work, AutomaticRepair& automatic, PixelUndoLog& learnedMapRepairs)
{
    if (options.usePixelMapFile)
        repairFromMap(options, state, statistics, input, work, learnedMapRepairs);
    else if (options.useDarkFrameImage && options.darkFrameSubtraction)
        subtractDarkFrame(options, state, input, work);
    else if (options.useDarkFrameImage)
        repairFromDarkFrame(options, state, statistics, input, work);
    else
        automatic.run();
}

// `inputUndo`, when keeping, lists every pixel where `work` can differ from `decoded`: the passes
// leave `input` equal to `work`, having copied every repair back.
// `rowsReady`, for the JPEG save, tells which rows of `work` are final.
bool saveOutput(const EngineOptions& options, InputJpeg& inputJpeg, ImageRows decoded, const ImageRows& work,
                const PixelUndoLog& inputUndo, std::FILE* file, RowArrival* rowsReady)
{
    if (options.outputFormat == kOutputBmp)
        return writeBmpOutput(inputJpeg, work, file);
    if (options.outputFormat != kOutputBlockExactJpeg)
        return writeJpegOutput(inputJpeg, work, options.quality, file, rowsReady);
    BlockExactSaveCounts counts;
    if (!writeBlockExactJpeg(inputJpeg, std::move(decoded), work, file, counts,
                             inputUndo.keeping() ? &inputUndo : nullptr))
        return false;
    printMessage(kStepMessages, "%lld of %lld blocks encoded anew", static_cast<long long>(counts.reencodedBlocks),
                 static_cast<long long>(counts.blocks));
    return true;
}

}  // namespace

int invertColorChannels(ImageRows& image)
{
    for (int y = 0; y < image.height(); ++y)
        invertRow(image, y);
    return 0;
}

int runRepair(EngineOptions& options)
{
    InputJpeg inputJpeg;
    if (!inputJpeg.open(options.inputFile)) {
        std::fprintf(stderr, "Error - can't open input file %s\n", options.inputFile.c_str());
        return 1;
    }
    // Read before the output may replace the input (a repair in place).
    TimeStampTransfer timeStamps(options.inputFile);

    OutputFile output;
    if (!output.create(options.outputFile)) {
        std::fprintf(stderr, "can't open output file %s\n", options.outputFile.c_str());
        return 1;
    }

    InputDecodeSettings decodeSettings;
    decodeSettings.copyMarkers = options.copyMarkers;
    decodeSettings.keepColorSpace = options.keepColorSpace;
    decodeSettings.fancyUpsampling = options.fancyUpsampling;
    decodeSettings.imagesHeld = 2;  // input and work
    const bool blockExact = options.outputFormat == kOutputBlockExactJpeg;
    if (blockExact) {
        decodeSettings.keepCoefficients = true;
        decodeSettings.imagesHeld = 3;  // and the log of the writes to `input`, at most as large
    }
    if (!inputJpeg.start(decodeSettings))
        return kLibraryError;
    options.keepColorSpace = inputJpeg.keptColorSpace();
    if (options.usePixelMapFile) {
        options.pixelMapLearned = isLearnedMapFile(options.pixelMapFile);
        // Sobel Edge 2 Point repairs a learned map's pixels best: they are interpolated from past
        // the grown block, along the edge through them, clear of the colour JPEG smeared around.
        if (options.pixelMapLearned && !options.interpolationChosen)
            options.interpolationAlgorithm = kSobelEdge2PointInterpolation;
    }

    const ImageInfo info = inputJpeg.info();
    RunState state;
    state.imageWidth = info.width;
    state.imageHeight = info.height;
    state.pixelCount = static_cast<std::int64_t>(info.width) * info.height;
    state.chromaCell = info.chromaCell;

    printSettingsReport(options, algorithmNamesFor(options), info);
    printMessage(kStepMessages, "\nLoading input file...");

    ImageRows input = allocateImageRows(info.width, info.height);
    ImageRows work = allocateImageRows(info.width, info.height);
    // A colour space the repair cannot work in ends the run once the input has been read.
    const std::optional<SampleSpace> sampleSpace = sampleSpaceFor(info.outputColorSpace);
    if (sampleSpace)
        selectAlgorithms(options, *sampleSpace, state);

    // The block-exact save compares the repair with the image as decoded, which the repair changes
    // in `input`. The automatic passes change it only by copying their repairs back, few pixels as
    // a rule, and a log of those writes gives it back. After the other repairs, or when the log
    // would outgrow an image, the decoder decodes its coefficients once more.
    PassStatistics statistics;
    // The quantisation fit needs the log too. For it alone the log keeps to an eighth of an image,
    // which the memory check before reading does not count; a repair that writes more goes unfitted.
    const bool fitsQuantisation = fitsRepairsToQuantisation(options, state, sampleSpace);
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(state.pixelCount) * 3;
    PixelUndoLog inputUndo((blockExact && repairsAutomatically(options)) || fitsQuantisation,
                           PixelUndoLog::recordsWithin(blockExact ? imageBytes : imageBytes / 8));
    PixelUndoLog learnedMapRepairs(options.usePixelMapFile && savesWithInputQuantisation(options, sampleSpace),
                                   PixelUndoLog::recordsWithin(imageBytes / 8));
    // The automatic repair's first sweep works beside the decoder, on the rows already read.
    RowArrival arrival;
    AutomaticRepair automatic(options, state, statistics, input, work, inputUndo);
    if (sampleSpace && repairsAutomatically(options))
        automatic.startWhileReading(arrival);
    const bool read = readInputRows(inputJpeg, input, false, [&](int rows) {
        if (options.InvertColorChannels)
            invertRow(input, rows - 1);
        arrival.arrived(rows);
    });
    arrival.stop();
    if (!read)
        return kLibraryError;

    if (!sampleSpace)
        fatalError("Cannot process this file without converting colorspace.\n");
    repair(options, state, statistics, input, work, automatic, learnedMapRepairs);
    // `input` becomes the image as decoded again, for the block-exact save and the quantisation fit.
    // A map's repair leaves `input` as it was read.
    const bool fitsLearnedMap = learnedMapRepairs.keeping() && !learnedMapRepairs.empty();
    const bool undone = inputUndo.keeping();
    if (undone) {
        inputUndo.undo(input);
        if (options.InvertColorChannels)
            invertColorChannels(input);
    } else if (blockExact && !readInputRows(inputJpeg, input, true)) {
        return kLibraryError;
    } else if (!blockExact && fitsLearnedMap && options.InvertColorChannels) {
        invertColorChannels(input);
    }
    if (options.InvertColorChannels)
        invertColorChannels(work);

    printMessage(kStepMessages, "\nSaving output file...");
    // The quantisation fit runs beside the encoder, which waits for each MCU row, but before the
    // block-exact save, which compares the whole image first.
    std::unique_ptr<QuantisationFit> fit;
    const PixelUndoLog* fittedRepairs = fitsQuantisation && undone ? &inputUndo
                                        : fitsLearnedMap           ? &learnedMapRepairs
                                                                   : nullptr;
    if (fittedRepairs != nullptr) {
        try {
            fit = std::make_unique<QuantisationFit>(inputJpeg, input, work, *fittedRepairs);
        } catch (const std::bad_alloc&) {
            // Without the memory for its block lists the repair is encoded plainly.
        }
    }
    std::optional<FitBesideEncoder> fitting;
    if (fit)
        fitting.emplace(*fit, !blockExact);
    ImageRows decoded;
    if (blockExact)
        decoded = std::move(input);
    const bool written = saveOutput(options, inputJpeg, std::move(decoded), work, inputUndo, output.stream(),
                                    fitting ? fitting->rowsReady() : nullptr);
    if (fitting)
        fitting->finish();
    if (!written || !inputJpeg.finish())
        return kLibraryError;
    if (!output.commit()) {
        std::fprintf(stderr, "Error - can't write output file %s\n", options.outputFile.c_str());
        return kLibraryError;
    }

    if (options.TransferTimeStamp)
        timeStamps.applyTo(options.outputFile);
    printStatistics(options, statistics, state.pixelCount);
    return 0;
}
