/*
 * Prints a run's settings before the work and each pass's counts after it, all at kReportMessages,
 * so the verbosity mask can silence both. The settings report branches on how hot pixels are
 * found: map creation, a pixel map file, dark-frame subtraction, a dark frame, or the detection
 * algorithms. Map creation and dark-frame subtraction return early, and each path prints its own
 * settings. printStatistics shows each counter with its share of the image's pixels.
 */
#include "common/reports.h"

#include <cstdint>

#include "common/engine_options.h"
#include "common/image_info.h"
#include "common/messages.h"
#include "common/pass_statistics.h"

namespace {

double percentOf(std::int64_t count, long long pixelCount)
{
    // A pixel count of 0 gives 0 % instead of a division by zero. For example, 120 of 24,000,000
    // pixels is 0.0005, printed as 0.00 % by the callers' %.2f.
    return pixelCount > 0 ? count * 100.0 / static_cast<double>(pixelCount) : 0.0;
}

}  // namespace

void printSettingsReport(const EngineOptions& options, const AlgorithmNames& algorithms, const ImageInfo& image)
{
    printMessage(kReportMessages, "\nInput: %s\nOutput: %s", options.inputFile.c_str(), options.outputFile.c_str());
    printMessage(kReportMessages, "Width x Height: %d x %d\nCopy Markers: %d\n", image.width, image.height,
                 options.copyMarkers);
    // Map creation stops after its threshold, with no save, interpolation or halo lines.
    if (options.createMap) {
        printMessage(kReportMessages, "Using dark frame image to detect hot pixels: %s", options.inputFile.c_str());
        printMessage(kReportMessages, "Hot Pixel Detection Threshold: %d", options.hotThreshold);
        return;
    }
    // Block-exact output is reported ahead of any quality setting. Quality 0 stands for the
    // "lossless" save.
    if (options.outputFormat == kOutputBlockExactJpeg)
        printMessage(kReportMessages, "\nUsing block-exact JPEG save function");
    else if (options.quality == 0)
        printMessage(kReportMessages, "\nUsing 'lossless' JPEG save function");
    else
        printMessage(kReportMessages, "\nJPEG quality: %d", options.quality);
    // Printed only when decoding changes the colour space, in libjpeg's numbers, for example "from
    // 3 to 2".
    if (image.fileColorSpace != image.outputColorSpace)
        printMessage(kReportMessages, "Color space conversion from %d to %d", image.fileColorSpace,
                     image.outputColorSpace);

    // A pixel map file is reported ahead of any dark frame, so when both flags are set only the
    // map appears.
    if (options.usePixelMapFile) {
        printMessage(kReportMessages, "Using pixel map file to detect hot pixels: %s", options.pixelMapFile.c_str());
    } else if (options.useDarkFrameImage && options.darkFrameSubtraction) {
        printMessage(kReportMessages, "Doing dark frame subtraction");
        // The small addition keeps 0.35 in single precision from printing as 34.
        printMessage(kReportMessages, "Dark frame opacity = %d percent",
                     static_cast<int>((options.darkFrameOpacity + 0.0001) * 100));
        // Subtraction prints only its opacity (1.0 shows as 100) and skips the interpolation, pass
        // and halo lines.
        return;
    } else if (options.useDarkFrameImage) {
        printMessage(kReportMessages, "Using dark frame image to detect hot pixels: %s",
                     options.darkFrameImage.c_str());
        printMessage(kReportMessages, "Hot Pixel Detection Threshold: %d", options.hotThreshold);
    } else {
        printMessage(kReportMessages, "Detection Algorithm: %s", algorithms.primaryDetection);
        if (options.detectionCount > 1)
            printMessage(kReportMessages, "Secondary Detection Algorithm: %s", algorithms.secondaryDetection);
        // Isolated Pixel Detection also shows the lower rise it judges by: -t10 gives (90 + 5) /
        // 10 = 9.
        if (options.detectionAlgorithm1 == kIsolatedPixelDetection)
            printMessage(kReportMessages, "Hot Pixel Detection Threshold: %d (least rise: %d)", options.hotThreshold,
                         isolatedHotThreshold(options.hotThreshold));
        else
            printMessage(kReportMessages, "Hot Pixel Detection Threshold: %d", options.hotThreshold);
        printMessage(kReportMessages, "Hot Pixel Detection Radius: %d\n", options.detectionRadius);
    }

    printMessage(kReportMessages, "Interpolation Algorithm: %s", algorithms.interpolation);
    printMessage(kReportMessages, "Hot Pixel Fix Radius: %d\n", options.fixRadius);
    // The pass count appears only when the image itself is searched, not with a dark frame or a
    // map.
    if (!options.useDarkFrameImage && !options.usePixelMapFile)
        printMessage(kReportMessages, "Number of passes: %d\n", options.numberOfPasses);
    printMessage(kReportMessages, "Halo Threshold: %d\nVery Hot Pixel Threshold: %d", options.haloThreshold,
                 options.veryHotThreshold);
    printMessage(kReportMessages, "Halo Fix Radius: %d\n", options.haloFixRadius);
}

void printStatistics(const EngineOptions& options, const PassStatistics& statistics, long long pixelCount)
{
    // Dark-frame subtraction has no per-pass counters to show, so a single line replaces them.
    if (options.darkFrameSubtraction) {
        printMessage(kReportMessages, "\nDark frame subtraction complete");
        return;
    }
    // numberOfPasses must stay within 1..10, since pass() uses at() and throws std::out_of_range
    // beyond the array.
    for (int pass = 1; pass <= options.numberOfPasses; ++pass) {
        const PassCounters& counters = statistics.pass(pass);
        printMessage(kReportMessages, "\nPass #%d:", pass);
        printMessage(kReportMessages, "\t%lld (%.2f%%) hot pixels found", static_cast<long long>(counters.hotFound),
                     percentOf(counters.hotFound, pixelCount));
        // The rejection count appears only with a secondary detection, matching the settings
        // report.
        if (options.detectionCount > 1)
            printMessage(kReportMessages, "\t%lld (%.2f%%) potentially hot pixels rejected using second detection",
                         static_cast<long long>(counters.rejectedBySecondary),
                         percentOf(counters.rejectedBySecondary, pixelCount));
        printMessage(kReportMessages, "\t%lld (%.2f%%) very hot pixels found",
                     static_cast<long long>(counters.veryHotFound), percentOf(counters.veryHotFound, pixelCount));
        printMessage(kReportMessages, "\t%lld (%.2f%%) hot/very hot pixels replaced",
                     static_cast<long long>(counters.replaced), percentOf(counters.replaced, pixelCount));
        printMessage(kReportMessages, "\t%lld (%.2f%%) halo pixels replaced",
                     static_cast<long long>(counters.haloReplaced), percentOf(counters.haloReplaced, pixelCount));
    }
}
