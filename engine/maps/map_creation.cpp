#include "maps/map_creation.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "common/reports.h"
#include "imagefiles/jpeg_input.h"
#include "imagefiles/output_file.h"
#include "repair/algorithm_selection.h"
#include "repair/candidates.h"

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

// Columns per strip of the scan.
constexpr int kScanStripWidth = 128;

// The vertical runs of pixels whose intensity (R + G + B) is above `threshold` in columns
// firstColumn .. endColumn - 1, each with the highest intensity in it, ordered by column and
// within a column from the top. Empty when the strip is.
void findVerticalRuns(const ImageRows& darkFrame, int threshold, int firstColumn, int endColumn,
                      std::vector<PixelMapEntry>& runs)
{
    runs.clear();
    if (firstColumn >= endColumn)
        return;
    const std::size_t columns = static_cast<std::size_t>(endColumn - firstColumn);
    const int height = darkFrame.height();
    std::vector<std::int16_t> intensities(columns);
    std::vector<PixelMapEntry> open(columns);  // the run under way in each column, if any
    std::vector<bool> running(columns, false);
    std::vector<PixelMapEntry> finished;  // in the order the runs end
    int runningCount = 0;
    auto finish = [&](std::size_t column, int lastRow) {
        open[column].y2 = lastRow;
        finished.push_back(open[column]);
        running[column] = false;
        --runningCount;
    };

    for (int y = 0; y < height; ++y) {
        measureRow(IntensityKind::RgbSum, darkFrame.pixel(firstColumn, y), static_cast<int>(columns),
                   intensities.data());
        std::int16_t brightest = 0;
        for (const std::int16_t intensity : intensities)
            brightest = std::max(brightest, intensity);
        if (runningCount == 0 && brightest <= threshold)
            continue;
        for (std::size_t column = 0; column < columns; ++column) {
            const int intensity = intensities[column];
            if (intensity > threshold) {
                if (running[column]) {
                    open[column].peakIntensity = std::max(open[column].peakIntensity, intensity);
                } else {
                    const int x = firstColumn + static_cast<int>(column);
                    open[column] = PixelMapEntry{x, y, x, y, 1, intensity};
                    running[column] = true;
                    ++runningCount;
                }
            } else if (running[column]) {
                finish(column, y - 1);
            }
        }
    }
    for (std::size_t column = 0; column < columns; ++column)
        if (running[column])
            finish(column, height - 1);

    // A column's runs end from the top down, so a stable sort by column keeps them in order.
    std::stable_sort(finished.begin(), finished.end(),
                     [](const PixelMapEntry& a, const PixelMapEntry& b) { return a.x1 < b.x1; });
    runs.swap(finished);
}

// The start of the header's line that names the dark frame.
constexpr const char* kDarkFrameLineStart = "# Dark-Frame image: ";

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
    // Runs are found a strip of columns at a time, row by row, which reads memory in order, and
    // then handed to addScannedBlock in the order of a column-by-column scan, on which the merging
    // of clusters depends. The strips of a group are scanned on several threads; a strip holds at
    // most its width times half the height in runs.
    const int stripsPerGroup = 2 * sweepThreadCount();
    const int width = darkFrame.width();
    std::vector<std::vector<PixelMapEntry>> stripRuns(static_cast<std::size_t>(stripsPerGroup));
    for (int groupStart = 0; groupStart < width; groupStart += stripsPerGroup * kScanStripWidth) {
        try {
            runTasksInParallel(stripsPerGroup, [&](int strip) {
                const int firstColumn = groupStart + strip * kScanStripWidth;
                const int endColumn = std::min(width, firstColumn + kScanStripWidth);
                findVerticalRuns(darkFrame, threshold, firstColumn, endColumn,
                                 stripRuns[static_cast<std::size_t>(strip)]);
            });
        } catch (const std::bad_alloc&) {
            fatalError("Memory allocation error");
        }
        for (const std::vector<PixelMapEntry>& runs : stripRuns)
            for (const PixelMapEntry& run : runs)
                addScannedBlock(table, run);
    }
}

void scanDarkFrame(const EngineOptions& options, const std::string& path, PixelMapTable& table)
{
    printMessage(kStepMessages, "Loading dark frame: %s", path.c_str());
    const SecondImage darkFrame = loadSecondImage(path, options.fancyUpsampling);
    if (options.createMap)
        printSettingsReport(options, algorithmNamesFor(options), darkFrame.info);
    printMessage(kStepMessages, "Scanning for hot pixels...");
    scanHotPixels(darkFrame.rows, options.hotThreshold, table);
    printScanSummary(table, path);
}

std::string mapHeaderName(const std::string& name, std::size_t lineStartLength)
{
    constexpr std::size_t kLongestLine = 1022;  // and the LF: one piece of the map reader
    std::string shown = name;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    const std::size_t room = kLongestLine > lineStartLength + 3 ? kLongestLine - lineStartLength : 3;
    if (shown.size() <= room)
        return shown;
    std::size_t start = shown.size() - (room - 3);
    while (start < shown.size() && (static_cast<unsigned char>(shown[start]) & 0xC0) == 0x80)
        ++start;  // not inside a character of UTF-8
    return "..." + shown.substr(start);
}

void writePixelMapText(std::FILE* file, const std::string& header, const PixelMapTable& table)
{
    std::fputs(header.c_str(), file);
    for (const PixelMapEntry& block : table.entries)
        std::fprintf(file, "%d|%d|%d|%d|%d|%d\n", block.x1, block.y1, block.x2, block.y2, block.fixRadius,
                     block.peakIntensity);
}

void writePixelMap(const EngineOptions& options, const std::string& path, const PixelMapTable& table)
{
    OutputFile file;
    if (!file.create(path, OutputFile::Content::Text))
        fatalError("Could not create pixel map file\n");

    char threshold[64];
    std::snprintf(threshold, sizeof threshold, "# Detection threshold: %d\n#\n", options.hotThreshold);
    writePixelMapText(file.stream(),
                      std::string("# Pixel Map File\n#\n") + kDarkFrameLineStart +
                          mapHeaderName(options.inputFile, std::strlen(kDarkFrameLineStart)) + "\n" + threshold +
                          kPixelMapColumns + "#   6: Intensity of hottest pixel within block\n#\n\n",
                      table);

    // A full disk must not leave a truncated map that reads as a valid one: the earlier map stays.
    if (!file.commit())
        fatalError("Could not create pixel map file\n");
    printMessage(kStepMessages, "Map file (%s) created.", path.c_str());
}

void createPixelMap(const EngineOptions& options)
{
    PixelMapTable table;
    scanDarkFrame(options, options.inputFile, table);
    writePixelMap(options, options.pixelMapFile, table);
}
