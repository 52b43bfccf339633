#include "maps/map_creation.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "imagefiles/image_rows.h"
#include "imagefiles/jpeg_input.h"
#include "repair/detection.h"
#include "run/engine_options.h"
#include "run/messages.h"
#include "run/reports.h"

namespace {

void storeScannedBlock(PixelMapTable& table, const PixelMapEntry& run)
{
    try {
        table.entries.push_back(run);
    } catch (const std::bad_alloc&) {
        fatalError("Memory allocation error");
    }
    // The message names the table's size, not the few blocks fewer that a scan may store.
    if (table.entries.size() > kMaximumScannedBlocks) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "There are at least %d hot pixels in this file...This is either not a dark frame image and/or "
                      "the detection threshold is too low. Try a higher threshold.\n",
                      static_cast<int>(PixelMapTable::kMaximumEntries));
        fatalError(message);
    }
}

void printScanSummary(const PixelMapTable& table, const std::string& path)
{
    // Bounding rectangles, so pixels inside a cluster that were not hot are counted too.
    long long hotPixels = 0;
    for (const PixelMapEntry& block : table.entries)
        hotPixels += static_cast<long long>(block.x2 - block.x1 + 1) * (block.y2 - block.y1 + 1);
    printMessage(kStepMessages, "%lld hot pixels found in %d clusters in dark frame: %s", hotPixels,
                 static_cast<int>(table.entries.size()), path.c_str());
}

}  // namespace

void addScannedBlock(PixelMapTable& table, PixelMapEntry run)
{
    run.fixRadius = 1;
    const int column = run.x1;
    for (std::size_t index = table.entries.size(); index-- > 0;) {
        PixelMapEntry& candidate = table.entries[index];
        const bool endsInPreviousColumn = column == candidate.x2 + 1;
        const bool sharesARow = run.y1 <= candidate.y2 && candidate.y1 <= run.y2;
        if (endsInPreviousColumn && sharesARow) {
            candidate.x2 = column;
            candidate.y1 = std::min(candidate.y1, run.y1);
            candidate.y2 = std::max(candidate.y2, run.y2);
            candidate.peakIntensity = std::max(candidate.peakIntensity, run.peakIntensity);
            printMessage(kProgressMessages, "Expanding hot pixel cluster to [%d,%d] - [%d,%d]", candidate.x1,
                         candidate.y1, candidate.x2, candidate.y2);
            return;
        }
        // Blocks are stored column by column, so one ending two columns back ends the search.
        if (candidate.x2 < column - 1)
            break;
    }
    storeScannedBlock(table, run);
}

void scanHotPixels(const ImageRows& darkFrame, int threshold, PixelMapTable& table)
{
    const int width = darkFrame.width();
    const int height = darkFrame.height();
    for (int x = 0; x < width; ++x) {
        int y = 0;
        while (y < height) {
            const int intensity = pixelIntensityRgb(darkFrame, x, y);
            if (intensity <= threshold) {
                ++y;
                continue;
            }
            PixelMapEntry run;
            run.x1 = run.x2 = x;
            run.y1 = run.y2 = y;
            run.peakIntensity = intensity;
            for (++y; y < height; ++y) {
                const int below = pixelIntensityRgb(darkFrame, x, y);
                if (below <= threshold)
                    break;
                run.y2 = y;
                run.peakIntensity = std::max(run.peakIntensity, below);
            }
            addScannedBlock(table, run);
            ++y;  // the row that ended the run is not hot
        }
    }
}

void scanDarkFrame(const EngineOptions& options, const std::string& path, PixelMapTable& table)
{
    printMessage(kStepMessages, "Loading dark frame: %s", path.c_str());
    const SecondImage darkFrame = loadSecondImage(path, options.fancyUpsampling);
    if (options.createMap)
        printSettingsReport(options, darkFrame.info);
    printMessage(kStepMessages, "Scanning for hot pixels...");
    scanHotPixels(darkFrame.rows, options.hotThreshold, table);
    printScanSummary(table, path);
}

void writePixelMap(const EngineOptions& options, const std::string& path, const PixelMapTable& table)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        fatalError("Could not create pixel map file\n");

    std::fprintf(file,
                 "# Pixel Map File\n#\n# Dark-Frame image: %s\n# Detection threshold: %d\n#\n"
                 "# Column descriptions:\n"
                 "#   1: Hot pixel block (top left coordinate)\n"
                 "#   2: Hot pixel block (top right coordinate)\n"
                 "#   3: Hot pixel block (bottom left coordinate)\n"
                 "#   4: Hot pixel block (bottom right coordinate)\n"
                 "#   5: Hot pixel fix radius\n"
                 "#   6: Intensity of hottest pixel within block\n#\n\n",
                 options.inputFile.c_str(), options.hotThreshold);
    for (const PixelMapEntry& block : table.entries)
        std::fprintf(file, "%d|%d|%d|%d|%d|%d\n", block.x1, block.y1, block.x2, block.y2, block.fixRadius,
                     block.peakIntensity);

    // A full disk must not leave a truncated map that reads as a valid one.
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        std::remove(path.c_str());
        fatalError("Could not create pixel map file\n");
    }
    printMessage(kStepMessages, "Map file (%s) created.", path.c_str());
}

void createPixelMap(const EngineOptions& options)
{
    PixelMapTable table;
    scanDarkFrame(options, options.inputFile, table);
    writePixelMap(options, options.pixelMapFile, table);
}
