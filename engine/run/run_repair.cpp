#include "run/run_repair.h"

#include <cstdio>
#include <utility>

#include "common/engine_options.h"
#include "common/image_info.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "common/pass_statistics.h"
#include "common/reports.h"
#include "common/run_state.h"
#include "imagefiles/bmp_output.h"
#include "imagefiles/jpeg_block_exact_output.h"
#include "imagefiles/jpeg_input.h"
#include "imagefiles/jpeg_output.h"
#include "imagefiles/output_file.h"
#include "maps/dark_frame.h"
#include "maps/pixel_map.h"
#include "repair/algorithm_selection.h"
#include "repair/automatic_passes.h"
#include "run/time_stamps.h"

namespace {

constexpr int kLibraryError = -1;

SampleSpace sampleSpaceOf(int outputColorSpace)
{
    if (outputColorSpace == kColorSpaceRgb)
        return SampleSpace::Rgb;
    if (outputColorSpace != kColorSpaceYCbCr)
        fatalError("Cannot process this file without converting colorspace.\n");
    return SampleSpace::YCbCr;
}

void repair(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
            ImageRows& work)
{
    if (options.usePixelMapFile)
        repairFromMap(options, state, statistics, input, work);
    else if (options.useDarkFrameImage && options.darkFrameSubtraction)
        subtractDarkFrame(options, state, input, work);
    else if (options.useDarkFrameImage)
        repairFromDarkFrame(options, state, statistics, input, work);
    else
        runAutomaticPasses(options, state, statistics, input, work);
}

bool saveOutput(const EngineOptions& options, InputJpeg& inputJpeg, ImageRows decoded, const ImageRows& work,
                std::FILE* file)
{
    if (options.outputFormat == kOutputBmp)
        return writeBmpOutput(inputJpeg, work, file);
    if (options.outputFormat != kOutputBlockExactJpeg)
        return writeJpegOutput(inputJpeg, work, options.quality, file);
    BlockExactSaveCounts counts;
    if (!writeBlockExactJpeg(inputJpeg, std::move(decoded), work, file, counts))
        return false;
    printMessage(kStepMessages, "%lld of %lld blocks encoded anew", static_cast<long long>(counts.reencodedBlocks),
                 static_cast<long long>(counts.blocks));
    return true;
}

}  // namespace

int invertColorChannels(ImageRows& image)
{
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.row(y);
        for (std::size_t i = 0; i < image.rowSize(); ++i)
            row[i] = static_cast<std::uint8_t>(255 - row[i]);
    }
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
    if (options.outputFormat == kOutputBlockExactJpeg) {
        decodeSettings.imagesHeld = 3;  // and the input as decoded
        decodeSettings.keepCoefficients = true;
    }
    if (!inputJpeg.start(decodeSettings))
        return kLibraryError;
    options.keepColorSpace = inputJpeg.keptColorSpace();

    const ImageInfo info = inputJpeg.info();
    RunState state;
    state.imageWidth = info.width;
    state.imageHeight = info.height;
    state.pixelCount = static_cast<std::int64_t>(info.width) * info.height;

    printSettingsReport(options, algorithmNamesFor(options), info);
    printMessage(kStepMessages, "\nLoading input file...");

    ImageRows input = allocateImageRows(info.width, info.height);
    const int rowsRead = inputJpeg.readAllRows(input);
    if (rowsRead < 0)
        return kLibraryError;
    if (rowsRead < info.height)
        fatalError("Problem reading input file");
    ImageRows work = allocateImageRows(info.width, info.height);
    // The repair changes `input` too; the block-exact save needs the pixels as they were decoded.
    ImageRows decoded;
    if (options.outputFormat == kOutputBlockExactJpeg) {
        decoded = allocateImageRows(info.width, info.height);
        copyImageRowsInParallel(input, decoded);
    }

    selectAlgorithms(options, sampleSpaceOf(info.outputColorSpace), state);
    if (options.InvertColorChannels)
        invertColorChannels(input);

    PassStatistics statistics;
    repair(options, state, statistics, input, work);

    if (options.InvertColorChannels)
        invertColorChannels(work);

    printMessage(kStepMessages, "\nSaving output file...");
    const bool written = saveOutput(options, inputJpeg, std::move(decoded), work, output.stream());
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
