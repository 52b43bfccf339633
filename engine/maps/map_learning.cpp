#include "maps/map_learning.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "imagefiles/image_memory.h"
#include "imagefiles/jpeg_input.h"
#include "imagefiles/output_file.h"
#include "maps/map_creation.h"
#include "repair/detection_rules.h"
#include "repair/neighborhood.h"
#include "repair/vector_loop.h"

namespace {

// The ring at this distance is the pixel's surroundings; nearer pixels carry the JPEG smear.
constexpr int kRingRadius = 2;
constexpr int kRingSize = 8 * kRingRadius;
// A channel's excess must exceed two and a half interquartile spreads of the ring, so that
// texture, where single pixels often stand out, needs a far larger excess than a smooth area.
constexpr int kSpreadTimesTwo = 5;
// ... and this many times the excess of the fourth-brightest neighbour.
constexpr int kIsolationFactor = 2;

// Sorts the ring's values with Batcher's odd-even merge network: branch-free, so the values' random
// order costs nothing, unlike the branches of a general sort.
void sortRing(std::array<int, kRingSize>& ring)
{
    static_assert(kRingSize == 16, "the network sorts 16 values");
    static constexpr std::uint8_t kPairs[63][2] = {
        {0, 1},   {2, 3},   {0, 2},   {1, 3},   {1, 2},   {4, 5},   {6, 7},   {4, 6},   {5, 7},   {5, 6},
        {0, 4},   {2, 6},   {2, 4},   {1, 5},   {3, 7},   {3, 5},   {1, 2},   {3, 4},   {5, 6},   {8, 9},
        {10, 11}, {8, 10},  {9, 11},  {9, 10},  {12, 13}, {14, 15}, {12, 14}, {13, 15}, {13, 14}, {8, 12},
        {10, 14}, {10, 12}, {9, 13},  {11, 15}, {11, 13}, {9, 10},  {11, 12}, {13, 14}, {0, 8},   {4, 12},
        {4, 8},   {2, 10},  {6, 14},  {6, 10},  {2, 4},   {6, 8},   {10, 12}, {1, 9},   {5, 13},  {5, 9},
        {3, 11},  {7, 15},  {7, 11},  {3, 5},   {7, 9},   {11, 13}, {1, 2},   {3, 4},   {5, 6},   {7, 8},
        {9, 10},  {11, 12}, {13, 14},
    };
    // Unrolled, the indices are constants and the values stay in registers.
#pragma GCC unroll 63
    for (const auto& pair : kPairs) {
        int& low = ring[pair[0]];
        int& high = ring[pair[1]];
        const int smaller = std::min(low, high);
        high = std::max(low, high);
        low = smaller;
    }
}

// standoutExcess for channel c alone.
int channelStandoutExcess(const ImageRows& photo, int x, int y, int c, int minimumExcess)
{
    std::array<int, kRingSize> ring;
    int count = 0;
    walkRing(x, y, kRingRadius, [&](int i, int j) {
        ring[static_cast<std::size_t>(count++)] = photo.pixel(i, j)[c];
        return true;
    });
    sortRing(ring);
    const int median = (ring[kRingSize / 2 - 1] + ring[kRingSize / 2]) / 2;
    const int spread = ring[kRingSize * 3 / 4 - 1] - ring[kRingSize / 4];
    const int excess = photo.pixel(x, y)[c] - median;
    if (excess <= minimumExcess || 2 * excess <= kSpreadTimesTwo * spread)
        return 0;

    int neighbors[8];
    readNeighborIntensities([&](int i, int j) { return static_cast<int>(photo.pixel(i, j)[c]); }, x, y, neighbors);
    return kIsolationFactor * (fourthLargestValue(neighbors) - median) < excess ? excess : 0;
}

// The rows around a row of samples, from two above to two below.
struct RowWindow {
    const std::uint8_t* __restrict above2;
    const std::uint8_t* __restrict above1;
    const std::uint8_t* __restrict centre;
    const std::uint8_t* __restrict below1;
    const std::uint8_t* __restrict below2;
};

constexpr std::size_t kSamplesPerPixel = 3;

// How many of the ring of sample i lie below `level`.
[[gnu::always_inline]] inline std::uint8_t countRingBelow(const RowWindow& rows, std::size_t i, std::uint8_t level)
{
    constexpr std::size_t one = kSamplesPerPixel;
    constexpr std::size_t two = 2 * kSamplesPerPixel;
    return static_cast<std::uint8_t>(
        (rows.above2[i - two] < level) + (rows.above2[i - one] < level) + (rows.above2[i] < level)
        + (rows.above2[i + one] < level) + (rows.above2[i + two] < level) + (rows.below2[i - two] < level)
        + (rows.below2[i - one] < level) + (rows.below2[i] < level) + (rows.below2[i + one] < level)
        + (rows.below2[i + two] < level) + (rows.above1[i - two] < level) + (rows.above1[i + two] < level)
        + (rows.centre[i - two] < level) + (rows.centre[i + two] < level) + (rows.below1[i - two] < level)
        + (rows.below1[i + two] < level));
}

// How many of the eight neighbours of sample i reach `level`.
[[gnu::always_inline]] inline std::uint8_t countNeighborsReaching(const RowWindow& rows, std::size_t i, std::uint8_t level)
{
    constexpr std::size_t one = kSamplesPerPixel;
    return static_cast<std::uint8_t>(
        (rows.above1[i - one] >= level) + (rows.above1[i] >= level) + (rows.above1[i + one] >= level)
        + (rows.centre[i - one] >= level) + (rows.centre[i + one] >= level) + (rows.below1[i - one] >= level)
        + (rows.below1[i] >= level) + (rows.below1[i + one] >= level));
}

[[gnu::always_inline]] inline std::uint8_t lessOrZero(std::uint8_t value, std::uint8_t amount)
{
    return static_cast<std::uint8_t>(value - std::min(value, amount));
}

// flags[i] = 1 for the samples i in [first, end) of the row `window.centre` that may stand out, 0 for the
// others. With T = `minimumExcess` (1..255), a channel that stands out has an excess e > T over
// its ring's median, so half of its ring lies below the sample less T; its ring's upper quartile
// lies within 2e/5 of the median, so three quarters of the ring lie below the sample less 3T/5;
// and its fourth-brightest neighbour lies below the sample less e/2, so at most three neighbours
// come within T/2 of it. Most samples of a photograph fail one of these counts and are settled by
// this one pass, in 8-bit lanes.
FLECKFIX_VECTOR_LOOP
void flagRingOutliers(const RowWindow& window, std::size_t first, std::size_t end, int minimumExcess,
                      std::uint8_t* __restrict flags)
{
    const RowWindow rows = window;
    const auto excess = static_cast<std::uint8_t>(minimumExcess);
    const auto quartileExcess = static_cast<std::uint8_t>(minimumExcess * 3 / 5);
    const auto halfExcess = static_cast<std::uint8_t>(minimumExcess / 2);
    for (std::size_t i = first; i < end; ++i) {
        const std::uint8_t value = rows.centre[i];
        // Bitwise, not short-circuit, so that the loop has no branch and vectorises.
        const bool mayStandOut = (countRingBelow(rows, i, lessOrZero(value, excess)) >= kRingSize / 2)
                                 & (countRingBelow(rows, i, lessOrZero(value, quartileExcess)) >= kRingSize * 3 / 4)
                                 & (countNeighborsReaching(rows, i, lessOrZero(value, halfExcess)) <= 3);
        flags[i] = mayStandOut ? 1 : 0;
    }
}

// Control characters in a file name would break the header into lines that a reader might take
// for blocks.
std::string printableName(std::string name)
{
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return name;
}

std::string learnedMapHeader(const EngineOptions& options, int minimumExcess)
{
    std::string header = "# Pixel Map File\n#\n# Learned from " + std::to_string(options.learningPhotos.size())
                         + " photographs:\n";
    for (const std::string& photo : options.learningPhotos)
        header += "#   " + mapHeaderName(photo, 4) + "\n";
    header += "# Detection threshold: " + std::to_string(minimumExcess) + "\n";
    header += "# A pixel is kept when it stands out in at least 2 photographs and in at least a third\n"
              "# of the photographs in which it is not too bright to show.\n";
    header += "#\n";
    header += kPixelMapColumns;
    header += "#   6: Number of photographs in which the block stood out\n#\n\n";
    return header;
}

void printLearningReport(const EngineOptions& options, int minimumExcess)
{
    printMessage(kReportMessages, "\nLearning a pixel map from %d photographs\nMap file: %s",
                 static_cast<int>(options.learningPhotos.size()), printableName(options.learnedMapFile).c_str());
    printMessage(kReportMessages, "Hot Pixel Detection Threshold: %d", minimumExcess);
    printMessage(kReportMessages, "Kept: pixels standing out in at least 2 photographs and in a third of those "
                                  "not too bright to show them\n");
}

[[noreturn]] void refuseSizeOf(const std::string& photo, const ImageRows& rows, const std::string& first,
                               const PositionVotes& votes)
{
    std::string message = "The photograph " + printableName(photo) + " is " + std::to_string(rows.width()) + " x "
                          + std::to_string(rows.height()) + ", but " + printableName(first) + " is "
                          + std::to_string(votes.width()) + " x " + std::to_string(votes.height())
                          + ": a map can only be learned from photographs of one size.\n";
    fatalError(message.c_str());
}

// The votes of every photograph of `options.learningPhotos`, read one at a time. Ends the process
// when one cannot be read or differs in size from the first, or when the counts do not fit in the
// available memory.
PositionVotes voteOverPhotographs(const EngineOptions& options, int minimumExcess)
{
    const std::vector<std::string>& photos = options.learningPhotos;
    std::optional<PositionVotes> votes;
    for (std::size_t index = 0; index < photos.size(); ++index) {
        printMessage(kStepMessages, "Learning from photograph %d of %d: %s", static_cast<int>(index + 1),
                     static_cast<int>(photos.size()), printableName(photos[index]).c_str());
        const SecondImage photo = loadSecondImage(photos[index], options.fancyUpsampling);
        const int width = photo.rows.width();
        const int height = photo.rows.height();
        if (!votes) {
            const std::uint64_t countBytes = 2 * sizeof(std::uint16_t) * static_cast<std::uint64_t>(width)
                                             * static_cast<std::uint64_t>(height);
            const std::string shortage =
                memoryShortage(countBytes, static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (!shortage.empty())
                fatalError(shortage.c_str());
            votes.emplace(width, height);
        } else if (width != votes->width() || height != votes->height()) {
            refuseSizeOf(photos[index], photo.rows, photos.front(), *votes);
        }
        votes->addPhotograph(photo.rows, minimumExcess);
    }
    return std::move(*votes);
}

}  // namespace

int standoutExcess(const ImageRows& photo, int x, int y, int minimumExcess, unsigned channels)
{
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        if ((channels & (1u << c)) != 0)
            largest = std::max(largest, channelStandoutExcess(photo, x, y, c, minimumExcess));
    return largest;
}

bool hidesDefects(const std::uint8_t* pixel, int minimumExcess)
{
    const int darkest = std::min({pixel[0], pixel[1], pixel[2]});
    return darkest >= 255 - minimumExcess;
}

void dropEchoes(std::vector<Standout>& standouts, int width, int height)
{
    // The standouts, sorted by cells of the echo reach (counting sort), so that those near one lie
    // in its own and the eight cells around.
    const int columns = width / kEchoReach + 1;
    const int rows = height / kEchoReach + 1;
    auto cellOf = [&](const Standout& s) {
        return static_cast<std::size_t>(s.y / kEchoReach) * static_cast<std::size_t>(columns)
               + static_cast<std::size_t>(s.x / kEchoReach);
    };
    std::vector<std::size_t> cellStart(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) + 1, 0);
    for (const Standout& s : standouts)
        ++cellStart[cellOf(s) + 1];
    for (std::size_t cell = 1; cell < cellStart.size(); ++cell)
        cellStart[cell] += cellStart[cell - 1];
    std::vector<Standout> byCell(standouts.size());
    std::vector<std::size_t> next(cellStart.begin(), cellStart.end() - 1);
    for (const Standout& s : standouts)
        byCell[next[cellOf(s)]++] = s;

    auto isEcho = [&](const Standout& s) {
        const int cellX = s.x / kEchoReach;
        const int cellY = s.y / kEchoReach;
        for (int y = std::max(0, cellY - 1); y <= std::min(rows - 1, cellY + 1); ++y)
            for (int x = std::max(0, cellX - 1); x <= std::min(columns - 1, cellX + 1); ++x) {
                const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns)
                                         + static_cast<std::size_t>(x);
                for (std::size_t at = cellStart[cell]; at < cellStart[cell + 1]; ++at) {
                    const Standout& other = byCell[at];
                    if (std::abs(other.x - s.x) < kEchoReach && std::abs(other.y - s.y) < kEchoReach
                        && other.excess >= kEchoRatio * s.excess)
                        return true;
                }
            }
        return false;
    };
    std::vector<bool> echoes(standouts.size());
    for (std::size_t i = 0; i < standouts.size(); ++i)
        echoes[i] = isEcho(standouts[i]);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < standouts.size(); ++i)
        if (!echoes[i])
            standouts[kept++] = standouts[i];
    standouts.resize(kept);
}

bool isLearnedPosition(int standsOut, int showing)
{
    return standsOut >= 2 && 3 * standsOut >= showing;
}

PositionVotes::PositionVotes(int width, int height)
    : width_(width), height_(height),
      standsOut_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0),
      hidden_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0)
{
}

void PositionVotes::addPhotograph(const ImageRows& photo, int minimumExcess)
{
    ++photographs_;
    const int margin = kRingRadius;
    if (width_ <= 2 * margin || height_ <= 2 * margin)
        return;
    const std::size_t firstSample = 3 * static_cast<std::size_t>(margin);
    const std::size_t endSample = 3 * static_cast<std::size_t>(width_ - margin);
    const std::vector<RowBand> bands = splitRowsForThreads(height_);
    std::vector<std::vector<Standout>> bandStandouts(bands.size());
    runTasksInParallel(static_cast<int>(bands.size()), [&](int band) {
        std::vector<std::uint8_t> flags(photo.rowSize(), 0);
        std::vector<Standout>& standouts = bandStandouts[static_cast<std::size_t>(band)];
        const RowBand rows = bands[static_cast<std::size_t>(band)];
        for (int y = std::max(rows.firstRow, margin); y < std::min(rows.endRow, height_ - margin); ++y) {
            const RowWindow window{photo.row(y - 2), photo.row(y - 1), photo.row(y), photo.row(y + 1), photo.row(y + 2)};
            flagRingOutliers(window, firstSample, endSample, minimumExcess, flags.data());
            for (int x = margin; x < width_ - margin; ++x) {
                const std::uint8_t* pixelFlags = flags.data() + 3 * static_cast<std::size_t>(x);
                const unsigned channels = pixelFlags[0] | pixelFlags[1] << 1 | pixelFlags[2] << 2;
                const int excess = channels != 0 ? standoutExcess(photo, x, y, minimumExcess, channels) : 0;
                if (excess > 0)
                    standouts.push_back({x, y, excess});
                else if (hidesDefects(photo.pixel(x, y), minimumExcess))
                    ++hidden_[indexOf(x, y)];
            }
        }
    });

    std::vector<Standout> standouts;
    for (const std::vector<Standout>& found : bandStandouts)
        standouts.insert(standouts.end(), found.begin(), found.end());
    dropEchoes(standouts, width_, height_);
    for (const Standout& standout : standouts)
        ++standsOut_[indexOf(standout.x, standout.y)];
}

long long groupLearnedPositions(const PositionVotes& votes, PixelMapTable& table)
{
    // Learned positions are few: they are gathered row by row, where the counts lie in memory, and
    // handed to addScannedBlock column by column, as vertical runs, the order its merging needs.
    std::vector<std::pair<int, int>> positions;  // (x, y)
    for (int y = 0; y < votes.height(); ++y)
        for (int x = 0; x < votes.width(); ++x)
            if (votes.isLearned(x, y))
                positions.emplace_back(x, y);
    std::stable_sort(positions.begin(), positions.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });

    for (std::size_t start = 0; start < positions.size();) {
        const auto [x, y1] = positions[start];
        std::size_t end = start + 1;
        int mostVotes = votes.standsOut(x, y1);
        while (end < positions.size() && positions[end].first == x && positions[end].second == positions[end - 1].second + 1) {
            mostVotes = std::max(mostVotes, votes.standsOut(x, positions[end].second));
            ++end;
        }
        addScannedBlock(table, PixelMapEntry{x, y1, x, positions[end - 1].second, 1, mostVotes});
        start = end;
    }

    for (PixelMapEntry& block : table.entries)
        block.fixRadius = std::max(block.x2 - block.x1, block.y2 - block.y1) + 1;
    return static_cast<long long>(positions.size());
}

void learnPixelMap(const EngineOptions& options)
{
    const std::vector<std::string>& photos = options.learningPhotos;
    if (photos.size() < 2)
        fatalError("A pixel map is learned from two or more photographs; name them after the map file.\n");
    if (photos.size() > static_cast<std::size_t>(PositionVotes::kMaximumPhotographs))
        fatalError("Too many photographs: a pixel map is learned from at most 65535.\n");
    const int minimumExcess = std::max(1, options.hotThreshold);
    for (const std::string& photo : photos) {
        std::error_code error;
        if (std::filesystem::equivalent(photo, options.learnedMapFile, error))
            fatalError(("The map file " + printableName(options.learnedMapFile)
                        + " is one of the photographs; the map would replace it.\n").c_str());
    }

    // Written beside the destination and put in its place only when complete.
    OutputFile mapFile;
    if (!mapFile.create(options.learnedMapFile))
        fatalError("Could not create pixel map file\n");
    printLearningReport(options, minimumExcess);

    PixelMapTable table;
    long long learned = 0;
    try {
        const PositionVotes votes = voteOverPhotographs(options, minimumExcess);
        learned = groupLearnedPositions(votes, table);
    } catch (const std::bad_alloc&) {
        fatalError("Memory allocation error");
    }
    printMessage(kStepMessages, "%lld hot pixels found in %d clusters in %d photographs", learned,
                 static_cast<int>(table.entries.size()), static_cast<int>(photos.size()));
    writePixelMapText(mapFile.stream(), learnedMapHeader(options, minimumExcess), table);
    if (!mapFile.commit())
        fatalError("Could not create pixel map file\n");
    printMessage(kStepMessages, "Map file (%s) created.", printableName(options.learnedMapFile).c_str());
}
